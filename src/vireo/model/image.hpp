#pragma once
// The image group: RGBA images the page creates and reads back by resource
// id. Decoding images from encoded bytes or files is not built into the
// shell.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vireo/base/result.hpp"
#include "vireo/model/resource_table.hpp"

namespace vireo::model::image {

inline constexpr std::string_view kFromBytesUnavailable =
    "decoding an image from bytes is not available in this build of Vireo";
inline constexpr std::string_view kFromPathUnavailable =
    "decoding an image from a path is not available in this build of Vireo";

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImageSize&) const = default;
};

// {"width": w, "height": h}, in that order.
nlohmann::ordered_json to_json(const ImageSize& size);

// Pixels row by row from the top, 4 bytes (R, G, B, A) each.
class Image final : public resources::Resource {
public:
    // Fails, with the argument failure text of the `new` command for its
    // `rgba` argument, unless `rgba` holds exactly width × height pixels.
    static Result<std::shared_ptr<Image>> create(std::vector<std::uint8_t> rgba,
                                                 std::uint32_t width, std::uint32_t height);

    std::span<const std::uint8_t> rgba() const { return rgba_; }
    ImageSize size() const { return size_; }
    std::uint64_t pixels() const override { return std::uint64_t{size_.width} * size_.height; }

private:
    Image(std::vector<std::uint8_t> rgba, ImageSize size) : rgba_(std::move(rgba)), size_(size) {}

    std::vector<std::uint8_t> rgba_;
    ImageSize size_;
};

// `new`: a new image in `table` (the calling web view's), by id.
Result<resources::ResourceId> create(resources::ResourceTable& table,
                                     std::vector<std::uint8_t> rgba, std::uint32_t width,
                                     std::uint32_t height);

// `rgba` and `size`: the image under `id` in `table`; an id that is missing,
// or holds something other than an image, fails with the invalid-id text.
Result<std::vector<std::uint8_t>> rgba(const resources::ResourceTable& table,
                                       resources::ResourceId id);
Result<ImageSize> size(const resources::ResourceTable& table, resources::ResourceId id);

// `from_bytes` and `from_path` always fail, whatever their arguments.
Error from_bytes();
Error from_path();

}  // namespace vireo::model::image
