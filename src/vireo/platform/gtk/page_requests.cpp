#include "vireo/platform/gtk/page_requests.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "vireo/platform/gtk/webview.hpp"

namespace vireo::platform::gtk {
namespace {

// Media capture (and the device list that comes with it) for the
// application's own pages, without a prompt; nothing else. The request
// names no origin: the main frame's document is the requester, since a
// frame of another origin is refused capture unless the page's own markup
// delegates it. A top-level document of opaque origin (one served under a
// sandbox policy) never gets here: WebKitGTK 2.50 rejects its request
// itself. A sandboxed frame the page delegates capture to with
// allow="microphone *" does, and is judged as the page.
gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    bool allow = false;
    const bool media = (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) &&
                        !webkit_user_media_permission_is_for_display_device(
                            WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))) ||
                       WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request);
    if (media) {
        // The document that asks is the one last committed: the view's own
        // URI already names a load that has only started, and a page of
        // another origin still shown would be judged by that address.
        const GtkWebViewImpl* self = GtkWebViewImpl::of(view);
        allow = self && self->events().allow_media && self->events().allow_media(self->url());
    }
    if (allow) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

// window.open: no new web view.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (!headers) return false;
    const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
    if (!disposition) return false;
    std::string_view text(disposition);
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
    return text.size() >= 10 && g_ascii_strncasecmp(text.data(), "attachment", 10) == 0;
}

// Navigations go ahead; a link or form aimed at a new window opens nothing;
// a response the view cannot show would be a download, and there is no
// download handling.
gboolean on_decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                   gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            webkit_policy_decision_use(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            const bool shown =
                webkit_response_policy_decision_is_mime_type_supported(response_decision) &&
                !is_attachment(webkit_response_policy_decision_get_response(response_decision));
            if (shown) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_download(WebKitWebContext*, WebKitDownload* download, gpointer) {
    webkit_download_cancel(download);
}

// One open dialog for one file input. The request is answered exactly once:
// with the chosen files, or cancelled when the user cancels or the dialog
// goes with its window.
struct ChooserRun {
    WebKitFileChooserRequest* request;
    bool answered = false;
};

void on_chooser_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* run = static_cast<ChooserRun*>(data);
    if (!run->answered) {
        run->answered = true;
        GSList* names = response == GTK_RESPONSE_ACCEPT
                            ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog))
                            : nullptr;
        if (names) {
            std::vector<const gchar*> files;
            for (GSList* n = names; n; n = n->next) files.push_back(static_cast<gchar*>(n->data));
            files.push_back(nullptr);
            webkit_file_chooser_request_select_files(run->request, files.data());
            g_slist_free_full(names, g_free);
        } else {
            webkit_file_chooser_request_cancel(run->request);
        }
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_chooser_destroy(GtkWidget*, gpointer data) {
    auto* run = static_cast<ChooserRun*>(data);
    if (!run->answered) webkit_file_chooser_request_cancel(run->request);
    g_object_unref(run->request);
    delete run;
}

// The toolkit's open dialog, modal for the web view's window and destroyed
// with it. WebKitGTK tells whether the input takes several files, but not
// whether it asks for a directory (such an input comes as a single-file
// one), though it would list a folder handed back for it: files are chosen.
gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog),
                                         webkit_file_chooser_request_get_select_multiple(request));
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
    auto* run = new ChooserRun{WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request))};
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), run);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_chooser_destroy), run);
    gtk_widget_show(dialog);
    return TRUE;
}

}  // namespace

void answer_page_requests(WebKitWebView* view) {
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide), nullptr);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_file_chooser), nullptr);
}

void refuse_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download), nullptr);
}

}  // namespace vireo::platform::gtk
