/*
 * Pairs std::unique_ptr with a stateless deleter for each kind of GLib value, so that scope exit
 * calls the matching release function.
 */
#pragma once
// Owning holders for GObjects and other GLib values.

#include <glib-object.h>

#include <memory>

namespace vireo::platform::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
// Takes over one reference and adds none: a borrowed object needs g_object_ref first.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const {
        if (error) g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace vireo::platform::gtk
