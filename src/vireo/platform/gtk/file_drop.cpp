/*
 * Follows one drag at a time over the web view and finds out whether it carries local files.
 * on_motion starts following a new context and, when a URI list is offered, requests its data;
 * on_data then settles the mode as files, which are reported through report_, or as page, which is
 * handed to WebKit. Later motion, leave and drop signals act by that mode. A leave is put off to
 * an idle callback, which a drop cancels.
 */
#include "vireo/platform/gtk/file_drop.hpp"

namespace vireo::platform::gtk {
namespace {

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
    }
    return false;
}

// Keeps only URIs that name local files: for others, such as an https link, g_filename_from_uri
// gives null and they are skipped. An empty result makes on_data treat the drag as the page's.
std::vector<std::string> local_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return paths;
    for (gchar** uri = uris; *uri; ++uri) {
        gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
        if (path) paths.emplace_back(path);
        g_free(path);
    }
    g_strfreev(uris);
    return paths;
}

}  // namespace

FileDrop::FileDrop(WebKitWebView* view, std::function<void(const FileDrag&)> report)
    : widget_(GTK_WIDGET(view)), report_(std::move(report)) {
    // Before WebKit's own handlers: a file drag stops here.
    g_signal_connect(widget_, "drag-motion", G_CALLBACK(on_motion), this);
    g_signal_connect(widget_, "drag-leave", G_CALLBACK(on_leave), this);
    g_signal_connect(widget_, "drag-drop", G_CALLBACK(on_drop), this);
    g_signal_connect(widget_, "drag-data-received", G_CALLBACK(on_data), this);
}

// The signal handlers and the idle source all hold a raw `this`, so they must be gone before the
// object is.
FileDrop::~FileDrop() {
    g_signal_handlers_disconnect_by_data(widget_, this);
    cancel_leave();
    reset();
}

// The reference keeps the context's address from being reused by a new drag, which the comparisons
// with context_ rely on.
void FileDrop::follow(GdkDragContext* context) {
    reset();
    context_ = GDK_DRAG_CONTEXT(g_object_ref(context));
}

void FileDrop::reset() {
    if (context_) g_object_unref(context_);
    context_ = nullptr;
    mode_ = Mode::none;
    paths_.clear();
    drop_waiting_ = false;
}

void FileDrop::cancel_leave() {
    if (leave_source_ != 0) g_source_remove(leave_source_);
    leave_source_ = 0;
}

void FileDrop::report(FileDrag::Phase phase) {
    if (!report_) return;
    FileDrag drag;
    drag.phase = phase;
    // For over and leave the paths stay empty; a listener that needs them then has to keep those
    // from enter.
    if (phase == FileDrag::Phase::enter || phase == FileDrag::Phase::drop) drag.paths = paths_;
    drag.position = {static_cast<double>(x_), static_cast<double>(y_)};
    report_(drag);
}

// Taken as a copy: the page never sees the files, and nothing navigates.
void FileDrop::finish_drop(guint time) {
    // The report reads paths_ and gtk_drag_finish needs context_, so reset comes last.
    report(FileDrag::Phase::drop);
    gtk_drag_finish(context_, TRUE, FALSE, time);
    reset();
}

gboolean FileDrop::on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                             gpointer data) {
    auto* self = static_cast<FileDrop*>(data);
    if (self->leave_source_ != 0) {
        // A leave still pending belongs to a drag that has ended.
        self->cancel_leave();
        // Run by hand so that the old drag's leave is reported before the new one's enter. It also
        // clears context_, so even the same context is probed afresh below.
        leave_now(self);
    }
    if (context != self->context_) {
        self->follow(context);
        self->mode_ = offers_uri_list(context) ? Mode::probing : Mode::page;
        if (self->mode_ == Mode::probing) {
            // Stored before the request, because on_data answers with this time and reports this
            // position.
            self->x_ = x;
            self->y_ = y;
            self->time_ = time;
            gtk_drag_get_data(widget, context, uri_list(), time);
            return TRUE;
        }
    }
    switch (self->mode_) {
        case Mode::probing:
            // The source waits for a status, which the list's arrival gives.
            self->x_ = x;
            self->y_ = y;
            self->time_ = time;
            return TRUE;
        case Mode::files:
            self->x_ = x;
            self->y_ = y;
            gdk_drag_status(context, GDK_ACTION_COPY, time);
            self->report(FileDrag::Phase::over);
            return TRUE;
        case Mode::none:
        case Mode::page:
            break;
    }
    return FALSE;
}

void FileDrop::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                       GtkSelectionData* selection, guint, guint, gpointer data) {
    auto* self = static_cast<FileDrop*>(data);
    // WebKit's own requests, once the drag is the page's, go to WebKit.
    if (context != self->context_ || self->mode_ != Mode::probing) return;
    // This data answers the probe, not a request of WebKit's, so WebKit must not receive it.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    self->paths_ = local_paths(selection);
    if (!self->paths_.empty()) {
        self->mode_ = Mode::files;
        gdk_drag_status(context, GDK_ACTION_COPY, self->time_);
        self->report(FileDrag::Phase::enter);
        // The drop came while the list was being fetched: the listener gets enter and drop back to
        // back.
        if (self->drop_waiting_) self->finish_drop(self->time_);
        return;
    }
    // A URI list without files (a dragged link): the page's drag. WebKit
    // has not seen it yet; hand it what it missed.
    self->mode_ = Mode::page;
    // The class handlers are called directly; emitting the signals again would run on_motion and
    // on_drop a second time.
    GtkWidgetClass* klass = GTK_WIDGET_GET_CLASS(widget);
    if (klass->drag_motion) klass->drag_motion(widget, context, self->x_, self->y_, self->time_);
    if (self->drop_waiting_ && klass->drag_drop)
        klass->drag_drop(widget, context, self->x_, self->y_, self->time_);
}

// GTK sends a leave before every drop: the leave is reported only when no
// drop follows at once.
void FileDrop::on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* self = static_cast<FileDrop*>(data);
    if (context != self->context_) return;
    if (self->mode_ == Mode::page || self->mode_ == Mode::none) {
        // The emission goes on, so WebKit gets this leave itself. If the drag comes back, it is
        // probed again.
        self->reset();
        return;
    }
    // WebKit was not told of this drag, so it must not hear of its end either.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    if (self->leave_source_ == 0) self->leave_source_ = g_idle_add(&FileDrop::leave_now, self);
}

gboolean FileDrop::leave_now(gpointer data) {
    auto* self = static_cast<FileDrop*>(data);
    self->leave_source_ = 0;
    // A drag still being probed was not announced with an enter, so it ends without a leave.
    if (self->mode_ == Mode::files) self->report(FileDrag::Phase::leave);
    self->reset();
    return G_SOURCE_REMOVE;
}

gboolean FileDrop::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                           gpointer data) {
    auto* self = static_cast<FileDrop*>(data);
    self->cancel_leave();
    // A page drag was already forgotten at the leave before its drop, so the drop passes through
    // here to WebKit.
    if (context != self->context_) return FALSE;
    switch (self->mode_) {
        case Mode::files:
            self->x_ = x;
            self->y_ = y;
            self->finish_drop(time);
            return TRUE;
        case Mode::probing:
            self->x_ = x;
            self->y_ = y;
            self->time_ = time;
            // Whether there are files is not known yet; on_data completes the drop or passes it to
            // WebKit.
            self->drop_waiting_ = true;
            return TRUE;
        case Mode::none:
        case Mode::page:
            break;
    }
    return FALSE;
}

}  // namespace vireo::platform::gtk
