#pragma once
// Files dragged onto a web view: reported to the shell instead of reaching
// the page, which would otherwise open a dropped file in place of itself.
// Drags that carry no files are left to WebKit, so the page's own drag and
// drop works as before.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "vireo/platform/platform.hpp"

namespace vireo::platform::gtk {

class FileDrop {
public:
    FileDrop(WebKitWebView* view, std::function<void(const FileDrag&)> report);
    ~FileDrop();
    FileDrop(const FileDrop&) = delete;
    FileDrop& operator=(const FileDrop&) = delete;

private:
    // What the drag under way turned out to be. A drag offering a URI list
    // is probed: its list is fetched before anyone hears of it.
    enum class Mode { none, probing, files, page };

    static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer);
    static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer);
    static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer);
    static void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info,
                        guint time, gpointer);
    static gboolean leave_now(gpointer);

    void follow(GdkDragContext* context);
    void reset();
    void report(FileDrag::Phase phase);
    void finish_drop(guint time);
    void cancel_leave();

    GtkWidget* widget_;
    std::function<void(const FileDrag&)> report_;
    GdkDragContext* context_ = nullptr;  // a reference while followed
    Mode mode_ = Mode::none;
    std::vector<std::string> paths_;
    gint x_ = 0, y_ = 0;
    guint time_ = 0;
    bool drop_waiting_ = false;
    guint leave_source_ = 0;
};

}  // namespace vireo::platform::gtk
