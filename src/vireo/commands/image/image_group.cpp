// The image group: images the page makes, kept in its web view's resource
// table.

#include "vireo/commands/groups.hpp"
#include "vireo/model/image.hpp"

namespace vireo::commands {

namespace resources = model::resources;
namespace image = model::image;

namespace {

// The calling web view's table; it is there for as long as the web view is.
Result<std::shared_ptr<resources::ResourceTable>> table_of(Call& call) {
    auto table = call.app().resources().webview(call.webview_label());
    if (!table) return make_error("webview not found");
    return table;
}

}  // namespace

// All commands here run on the main thread. Those that take arguments read them before they look
// for the table, so a malformed argument is reported even when the web view has no table any more.
Table image_group() {
    return {
        {"new", RunsOn::main,
         [](Call& call) -> Outcome {
             auto rgba = call.arg<std::vector<std::uint8_t>>("rgba");
             if (!rgba) return std::move(rgba).error();
             auto width = call.arg<std::uint32_t>("width");
             if (!width) return std::move(width).error();
             auto height = call.arg<std::uint32_t>("height");
             if (!height) return std::move(height).error();
             auto table = table_of(call);
             if (!table) return std::move(table).error();
             // The pixels are moved on, which spares a second copy of what may be a large buffer.
             // The double star opens the Result and then the shared pointer.
             return image::create(**table, std::move(*rgba), *width, *height);
         }},
        {"from_bytes", RunsOn::main, [](Call&) -> Outcome { return image::from_bytes(); }},
        {"from_path", RunsOn::main, [](Call&) -> Outcome { return image::from_path(); }},
        {"rgba", RunsOn::main,
         [](Call& call) -> Outcome {
             auto rid = call.arg<resources::ResourceId>("rid");
             if (!rid) return std::move(rid).error();
             auto table = table_of(call);
             if (!table) return std::move(table).error();
             // The local shared pointer keeps the table alive until the call returns.
             return image::rgba(**table, *rid);
         }},
        {"size", RunsOn::main,
         [](Call& call) -> Outcome {
             auto rid = call.arg<resources::ResourceId>("rid");
             if (!rid) return std::move(rid).error();
             auto table = table_of(call);
             if (!table) return std::move(table).error();
             // A failed lookup has to be returned before the conversion, since to_json takes the
             // plain size and not the Result around it.
             auto size = image::size(**table, *rid);
             if (!size) return std::move(size).error();
             return image::to_json(*size);
         }},
    };
}

}  // namespace vireo::commands
