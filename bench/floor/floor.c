/* The bare WebKitGTK floor of the benchmarks: a plain window and web view
 * with nothing of the shell in between, loading the same bench pages as the
 * bench application so that both are timed by the same page code.
 *
 *   ipc scheme          POST /echo answers the request body as it came, with
 *                       its Content-Type (and, when the request carries the
 *                       shell's callback header, the shell's response-kind
 *                       and expose headers); GET /data/<id> answers (and
 *                       drops) a parked channel message.
 *   handler "ipc"       a posted text T is answered at once by evaluating
 *                       window.__floorAnswer(T) (T is JSON, so a valid
 *                       script literal).
 *   handler "ipcShaped" the same with window.__floorAnswerOf(0, T): the
 *                       two-argument shape of the shell's callback scripts.
 *   handler "floor"     { cmd: "stream", count, size, binary, id } pushes
 *                       `count` messages the way the shell's channels do:
 *                       JSON below 8192 bytes and bytes below 1024 go into a
 *                       script, larger ones are parked and fetched by the
 *                       page. The script is window.__floorChannel(M), or,
 *                       when `id` is a number, window.__floorChannelOf(id, M):
 *                       the two-argument shape of the shell's channel scripts.
 *
 * With a second argument, the file of the bridge's initialisation scripts
 * that `vireo-bench-app --page-scripts` writes, the floor runs the bridge's
 * page scripts themselves: the page calls `invoke` as on the application,
 * the scheme answers as above, and the page's `ipc` global posts straight to
 *   handler "bridge"    which answers the fallback record's payload at once
 *                       with window.__VIREO_INTERNALS__.runCallback(N, J),
 *                       the application's callback script.
 * What the application then spends beyond this floor is the shell's own.
 *
 * With WEBKIT_INSPECTOR_HTTP_SERVER set (bench/profile), the page can be
 * inspected.
 *
 * Usage: vireo-bench-floor <url> [bridge-scripts-file]
 */

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdlib.h>
#include <string.h>

enum { kJsonDirectLimit = 8192, kBytesDirectLimit = 1024 };

static WebKitWebView* view;
/* A channel message waiting for the page to fetch it. */
typedef struct {
    GBytes* bytes;
    const char* content_type;
} Parked;

static GHashTable* parked; /* data id -> Parked */
static guint next_data_id;

static void evaluate(const char* script, gssize length) {
    webkit_web_view_evaluate_javascript(view, script, length, NULL, NULL, NULL, NULL, NULL);
}

/* `shaped`: also the response headers the shell's answers carry. */
static void answer(WebKitURISchemeRequest* request, GBytes* body, const char* content_type,
                   gboolean shaped) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(body));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    soup_message_headers_append(headers, "Content-Type", content_type);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    if (shaped) {
        soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Vireo-Response");
        soup_message_headers_append(headers, "Vireo-Response", "ok");
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

static void free_parked(gpointer data) {
    Parked* entry = data;
    g_bytes_unref(entry->bytes);
    g_free(entry);
}

/* Reads straight into the array, which doubles as it fills. */
static GBytes* read_body(WebKitURISchemeRequest* request) {
    enum { kChunk = 64 * 1024 };
    GByteArray* bytes = g_byte_array_sized_new(kChunk);
    GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
    if (in) {
        guint used = 0;
        for (;;) {
            if (bytes->len < used + kChunk)
                g_byte_array_set_size(bytes, MAX(used + kChunk, used * 2));
            gsize got = 0;
            const gsize room = bytes->len - used;
            if (!g_input_stream_read_all(in, bytes->data + used, room, &got, NULL, NULL)) break;
            used += (guint)got;
            if (got < room) break;
        }
        g_byte_array_set_size(bytes, used);
        g_object_unref(in);
    }
    return g_byte_array_free_to_bytes(bytes);
}

static void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
    (void)data;
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (g_str_has_prefix(path, "/data/")) {
        const guint id = (guint)strtoul(path + strlen("/data/"), NULL, 10);
        Parked* entry = NULL;
        if (g_hash_table_steal_extended(parked, GUINT_TO_POINTER(id), NULL, (gpointer*)&entry)) {
            answer(request, entry->bytes, entry->content_type, FALSE);
            free_parked(entry);
        } else {
            GBytes* empty = g_bytes_new_static("", 0);
            answer(request, empty, "application/octet-stream", FALSE);
            g_bytes_unref(empty);
        }
        return;
    }
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* type = headers ? soup_message_headers_get_one(headers, "Content-Type") : NULL;
    GBytes* body = read_body(request);
    const gboolean shaped =
        headers && soup_message_headers_get_one(headers, "Vireo-Callback") != NULL;
    answer(request, body, type ? type : "application/octet-stream", shaped);
    g_bytes_unref(body);
}

static void on_ipc_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                           gpointer data) {
    (void)manager;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    GString* script = g_string_new(data);
    g_string_append(script, text);
    g_string_append_c(script, ')');
    evaluate(script->str, (gssize)script->len);
    g_string_free(script, TRUE);
    g_free(text);
}

static gint32 int_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    const gint32 number = jsc_value_to_int32(value);
    g_object_unref(value);
    return number;
}

static void stream(guint count, guint size, gboolean binary, gint64 channel) {
    GString* open = g_string_new(NULL);
    if (channel >= 0) {
        g_string_printf(open, "window.__floorChannelOf(%" G_GINT64_FORMAT ", ", channel);
    } else {
        g_string_assign(open, "window.__floorChannel(");
    }
    const gboolean direct = binary ? size < kBytesDirectLimit : size < kJsonDirectLimit;
    GString* script = g_string_sized_new(size * 4 + 128);
    for (guint i = 0; i < count; ++i) {
        g_string_truncate(script, 0);
        if (!direct) {
            guint8* bytes = g_malloc(size);
            if (binary) {
                memset(bytes, (int)(i & 0xff), size);
            } else {
                memset(bytes, 'a', size);
                bytes[0] = '"';
                bytes[size - 1] = '"';
            }
            Parked* entry = g_new(Parked, 1);
            entry->bytes = g_bytes_new_take(bytes, size);
            entry->content_type = binary ? "application/octet-stream" : "application/json";
            const guint id = next_data_id++;
            g_hash_table_insert(parked, GUINT_TO_POINTER(id), entry);
            g_string_append_printf(script, "window.__floorFetch(%u, %u)", id, i);
        } else if (binary) {
            g_string_append(script, open->str);
            g_string_append(script, "{ message: new Uint8Array([");
            for (guint b = 0; b < size; ++b)
                g_string_append_printf(script, b ? ",%u" : "%u", i & 0xff);
            g_string_append_printf(script, "]).buffer, index: %u })", i);
        } else {
            g_string_append(script, open->str);
            g_string_append(script, "{ message: \"");
            for (guint b = 2; b < size; ++b) g_string_append_c(script, 'a');
            g_string_append_printf(script, "\", index: %u })", i);
        }
        evaluate(script->str, (gssize)script->len);
    }
    g_string_printf(script, "%s{ end: true, index: %u })", open->str, count);
    evaluate(script->str, (gssize)script->len);
    g_string_free(script, TRUE);
    g_string_free(open, TRUE);
}

static void on_floor_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                             gpointer data) {
    (void)manager;
    (void)data;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_object(value)) return;
    JSCValue* cmd = jsc_value_object_get_property(value, "cmd");
    char* name = jsc_value_to_string(cmd);
    if (strcmp(name, "stream") == 0) {
        JSCValue* binary = jsc_value_object_get_property(value, "binary");
        JSCValue* id = jsc_value_object_get_property(value, "id");
        const gint32 count = int_property(value, "count");
        const gint32 size = int_property(value, "size");
        const gint64 channel = jsc_value_is_number(id) ? (gint64)jsc_value_to_double(id) : -1;
        if (count >= 0 && size >= 2)
            stream((guint)count, (guint)size, jsc_value_to_boolean(binary), channel);
        g_object_unref(id);
        g_object_unref(binary);
    }
    g_free(name);
    g_object_unref(cmd);
}

static JSCContext* bridge_json; /* parses the bridge's fallback records */

static void on_bridge_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                              gpointer data) {
    (void)manager;
    (void)data;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    JSCValue* record = jsc_value_new_from_json(bridge_json, text);
    g_free(text);
    if (!record || !jsc_value_is_object(record)) {
        if (record) g_object_unref(record);
        return;
    }
    JSCValue* callback = jsc_value_object_get_property(record, "callback");
    JSCValue* payload = jsc_value_object_get_property(record, "payload");
    char* json = jsc_value_to_json(payload, 0);
    GString* script = g_string_new(NULL);
    g_string_printf(script, "window.__VIREO_INTERNALS__.runCallback(%u, %s)",
                    (guint)jsc_value_to_double(callback), json ? json : "null");
    evaluate(script->str, (gssize)script->len);
    g_string_free(script, TRUE);
    g_free(json);
    g_object_unref(payload);
    g_object_unref(callback);
    g_object_unref(record);
}

static void add_script(WebKitUserContentManager* manager, const char* source) {
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

/* The page's `ipc` global, then each NUL-ended script of the file. */
static gboolean add_bridge_scripts(WebKitUserContentManager* manager, const char* file) {
    gchar* contents = NULL;
    gsize length = 0;
    if (!g_file_get_contents(file, &contents, &length, NULL)) return FALSE;
    webkit_user_content_manager_register_script_message_handler(manager, "bridge");
    g_signal_connect(manager, "script-message-received::bridge", G_CALLBACK(on_bridge_message),
                     NULL);
    bridge_json = jsc_context_new();
    add_script(manager,
               "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage(m) {"
               " window.webkit.messageHandlers.bridge.postMessage(m); } }) });");
    for (gsize at = 0; at < length;) {
        const char* script = contents + at;
        add_script(manager, script);
        at += strlen(script) + 1;
    }
    g_free(contents);
    return TRUE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) {
        g_printerr("usage: %s <url>\n", argv[0]);
        return 2;
    }
    parked = g_hash_table_new_full(g_direct_hash, g_direct_equal, NULL, free_parked);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "ipc", on_scheme, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(manager, "ipc");
    webkit_user_content_manager_register_script_message_handler(manager, "ipcShaped");
    webkit_user_content_manager_register_script_message_handler(manager, "floor");
    g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_ipc_message),
                     "window.__floorAnswer(");
    g_signal_connect(manager, "script-message-received::ipcShaped", G_CALLBACK(on_ipc_message),
                     "window.__floorAnswerOf(0, ");
    g_signal_connect(manager, "script-message-received::floor", G_CALLBACK(on_floor_message), NULL);
    if (argc > 2 && !add_bridge_scripts(manager, argv[2])) {
        g_printerr("cannot read %s\n", argv[2]);
        return 2;
    }

    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager));
    g_object_unref(manager);
    /* bench/profile serves WebKit's remote inspector; the page must let it in. */
    if (g_getenv("WEBKIT_INSPECTOR_HTTP_SERVER")) {
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Vireo Bench Floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 380, 84);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, argv[1]);
    gtk_main();
    g_hash_table_destroy(parked);
    if (bridge_json) g_object_unref(bridge_json);
    return 0;
}
