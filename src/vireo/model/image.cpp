/*
 * Builds images from raw RGBA buffers, keeps them in a resource table and reads them back by id.
 * Image::create checks the buffer length against the dimensions, and the free create stores the
 * result through table.add and returns the id. The readers rgba and size both go through look_up,
 * so a bad id gives them the same error.
 */
#include "vireo/model/image.hpp"

#include <utility>

#include "vireo/bridge/args.hpp"

namespace vireo::model::image {
namespace {

constexpr std::string_view kNewCommand = "new";
constexpr std::string_view kRgbaKey = "rgba";

Result<std::shared_ptr<Image>> look_up(const resources::ResourceTable& table,
                                       resources::ResourceId id) {
    auto image = table.get_as<Image>(id);
    if (!image) return make_error(resources::invalid_id_text(id), ErrorKind::invalid_resource);
    return image;
}

}  // namespace

nlohmann::ordered_json to_json(const ImageSize& size) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["width"] = size.width;
    out["height"] = size.height;
    return out;
}

Result<std::shared_ptr<Image>> Image::create(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height) {
    // width × height fits in 64 bits; times 4 it might not, so compare pixels.
    std::uint64_t pixels = std::uint64_t{width} * height;
    // Both tests are needed because the division rounds down: for a 2 × 2 image, 17 bytes also
    // give 17 / 4 = 4 pixels, and only the remainder refuses them. An empty buffer passes when
    // either dimension is 0.
    if (rgba.size() % 4 != 0 || rgba.size() / 4 != pixels) {
        return make_error(bridge::args::failure_text(
            kRgbaKey, kNewCommand,
            "invalid length " + std::to_string(rgba.size()) +
                ", expected 4 values (R, G, B, A) for each of " + std::to_string(width) + " × " +
                std::to_string(height) + " pixels"));
    }
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<Image>(new Image(std::move(rgba), ImageSize{width, height}));
}

Result<resources::ResourceId> create(resources::ResourceTable& table,
                                     std::vector<std::uint8_t> rgba, std::uint32_t width,
                                     std::uint32_t height) {
    auto image = Image::create(std::move(rgba), width, height);
    if (!image) return std::move(image).error();
    return table.add(std::move(image).value());
}

Result<std::vector<std::uint8_t>> rgba(const resources::ResourceTable& table,
                                       resources::ResourceId id) {
    auto image = look_up(table, id);
    if (!image) return std::move(image).error();
    // The span points into the image's own buffer, so the bytes are copied to outlive the local
    // shared_ptr.
    auto pixels = (*image)->rgba();
    return std::vector<std::uint8_t>(pixels.begin(), pixels.end());
}

Result<ImageSize> size(const resources::ResourceTable& table, resources::ResourceId id) {
    auto image = look_up(table, id);
    if (!image) return std::move(image).error();
    return (*image)->size();
}

Error from_bytes() { return make_error(std::string(kFromBytesUnavailable)); }
Error from_path() { return make_error(std::string(kFromPathUnavailable)); }

}  // namespace vireo::model::image
