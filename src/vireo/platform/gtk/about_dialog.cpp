/*
 * Fills a GTK About dialog from the fields that are present, shows it without blocking and leaves
 * it to be destroyed by its own response.
 */
#include "vireo/platform/gtk/about_dialog.hpp"

#include <string>

#include "vireo/platform/gtk/pixbuf.hpp"

namespace vireo::platform::gtk {

void show_about(const AboutInfo& about, GtkWindow* parent) {
    GtkWidget* dialog = gtk_about_dialog_new();
    auto* box = GTK_ABOUT_DIALOG(dialog);
    if (about.name) gtk_about_dialog_set_program_name(box, about.name->c_str());
    std::string version = about.version.value_or("");
    // With version "2.1" and short version "45" the text is "2.1 (45)"; with the short version
    // alone it is just "45", without brackets.
    if (about.short_version)
        version +=
            (version.empty() ? "" : " (") + *about.short_version + (version.empty() ? "" : ")");
    if (!version.empty()) gtk_about_dialog_set_version(box, version.c_str());
    if (about.copyright) gtk_about_dialog_set_copyright(box, about.copyright->c_str());
    if (about.credits) {
        const char* people[] = {about.credits->c_str(), nullptr};
        gtk_about_dialog_add_credit_section(box, "Credits", people);
    }
    // The reference from pixbuf_of is ours and is dropped once the dialog holds its own.
    if (GdkPixbuf* logo = pixbuf_of(about.icon_rgba, about.icon_width, about.icon_height, 0)) {
        gtk_about_dialog_set_logo(box, logo);
        g_object_unref(logo);
    } else if (parent) {
        // gtk_window_get_icon only lends its pixbuf, so unlike the logo above it must not be
        // unreferenced here.
        if (GdkPixbuf* icon = gtk_window_get_icon(parent)) gtk_about_dialog_set_logo(box, icon);
    }
    // The dialog draws an address or a mail address in the credits as a link;
    // the panel opens nothing: every link's activation is taken here and
    // dropped.
    g_signal_connect(
        dialog, "activate-link",
        G_CALLBACK(+[](GtkAboutDialog*, gchar*, gpointer) -> gboolean { return TRUE; }), nullptr);
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

}  // namespace vireo::platform::gtk
