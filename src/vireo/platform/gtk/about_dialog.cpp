#include "vireo/platform/gtk/about_dialog.hpp"

#include <string>
#include <vector>

#include "vireo/platform/gtk/pixbuf.hpp"

namespace vireo::platform::gtk {

void show_about(const AboutInfo& about, GtkWindow* parent) {
    GtkWidget* dialog = gtk_about_dialog_new();
    auto* box = GTK_ABOUT_DIALOG(dialog);
    if (about.name) gtk_about_dialog_set_program_name(box, about.name->c_str());
    std::string version = about.version.value_or("");
    if (about.short_version)
        version +=
            (version.empty() ? "" : " (") + *about.short_version + (version.empty() ? "" : ")");
    if (!version.empty()) gtk_about_dialog_set_version(box, version.c_str());
    if (about.comments) gtk_about_dialog_set_comments(box, about.comments->c_str());
    if (about.copyright) gtk_about_dialog_set_copyright(box, about.copyright->c_str());
    if (about.license) gtk_about_dialog_set_license(box, about.license->c_str());
    if (about.website) gtk_about_dialog_set_website(box, about.website->c_str());
    if (about.website_label) gtk_about_dialog_set_website_label(box, about.website_label->c_str());
    if (!about.authors.empty()) {
        std::vector<const char*> authors;
        for (const auto& author : about.authors) authors.push_back(author.c_str());
        authors.push_back(nullptr);
        gtk_about_dialog_set_authors(box, authors.data());
    }
    if (about.credits) {
        const char* people[] = {about.credits->c_str(), nullptr};
        gtk_about_dialog_add_credit_section(box, "Credits", people);
    }
    if (GdkPixbuf* logo = pixbuf_of(about.icon_rgba, about.icon_width, about.icon_height, 0)) {
        gtk_about_dialog_set_logo(box, logo);
        g_object_unref(logo);
    } else if (parent) {
        if (GdkPixbuf* icon = gtk_window_get_icon(parent)) gtk_about_dialog_set_logo(box, icon);
    }
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

}  // namespace vireo::platform::gtk
