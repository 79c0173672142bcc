// The image group over a resource registry: new, size, rgba and close as the
// page would call them one after another, and the fixed failures.

#include "vireo/model/image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vireo/bridge/args.hpp"

namespace vireo::model::image {
namespace {

using resources::ResourceId;

// A resource of another type, to show that an id found in the right table is still refused when it
// holds no image.
struct NotAnImage : resources::Resource {};

// Runs the image functions directly on a registry, without the ipc scheme or the access check.
// GoogleTest builds a new fixture for each test, so ids and table sizes do not carry over.
class ImageCommands : public ::testing::Test {
protected:
    // The web view and the window share the label "main" but have separate tables. The web view's
    // is kept, since create, size and rgba are handed a table, while close is handed the registry
    // and both labels.
    void SetUp() override {
        webview = registry.add_webview("main");
        registry.add_window("main");
    }
    // Folds success and failure into one string, so a test can compare the JSON or the message in
    // the same way before and after a close.
    std::string size_answer(ResourceId id) {
        auto answered = size(*webview, id);
        return answered ? to_json(*answered).dump() : answered.error().message;
    }

    resources::ResourceRegistry registry;
    std::shared_ptr<resources::ResourceTable> webview;
};

TEST_F(ImageCommands, NewThenSizeThenCloseThenSize) {
    std::vector<std::uint8_t> pixels(3 * 2 * 4);
    // The 24 bytes run from 0 to 230 in steps of ten and are all different, so a lost, repeated or
    // swapped byte would show in the comparison.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 10);
    auto id = create(*webview, pixels, 3, 2);
    ASSERT_TRUE(id) << id.error().message;

    EXPECT_EQ(size_answer(*id), R"({"width":3,"height":2})");
    auto data = rgba(*webview, *id);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, pixels);

    ASSERT_TRUE(resources::close(registry, "main", "main", *id));
    const std::string invalid = "The resource id " + std::to_string(*id) + " is invalid.";
    EXPECT_EQ(size_answer(*id), invalid);
    EXPECT_EQ(rgba(*webview, *id).error().message, invalid);
}

TEST_F(ImageCommands, EachImageKeepsItsOwnPixels) {
    auto red = create(*webview, {255, 0, 0, 255}, 1, 1);
    // Zero pixels need zero bytes, so an empty buffer is legal for 0 × 7, and the height is kept
    // as given.
    auto empty = create(*webview, {}, 0, 7);
    ASSERT_TRUE(red && empty);
    EXPECT_NE(*red, *empty);
    EXPECT_EQ(*rgba(*webview, *red), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(size_answer(*empty), R"({"width":0,"height":7})");
    EXPECT_TRUE(rgba(*webview, *empty)->empty());
}

// The length must be exactly width × height × 4; too long is refused like too short.
TEST_F(ImageCommands, TheRgbaLengthMustMatchTheSize) {
    struct Case {
        std::size_t length;
        std::uint32_t width, height;
        const char* inner;
    };
    // For 1 × 2 the right length is 8, tried with 7 and 12, and for 0 × 0 it is 0, tried with 4.
    // 2147483648 squared is 2^62, and four times that is 2^64, which a 64-bit product would hold
    // as 0.
    const Case cases[] = {
        {7, 1, 2, "invalid length 7, expected 4 values (R, G, B, A) for each of 1 × 2 pixels"},
        {12, 1, 2, "invalid length 12, expected 4 values (R, G, B, A) for each of 1 × 2 pixels"},
        {4, 0, 0, "invalid length 4, expected 4 values (R, G, B, A) for each of 0 × 0 pixels"},
        // The product of the two overflows 32 bits, and times four 64 bits.
        {16, 0x80000000u, 0x80000000u,
         "invalid length 16, expected 4 values (R, G, B, A) for each of 2147483648 × 2147483648 "
         "pixels"},
        {16, 0xFFFFFFFFu, 0xFFFFFFFFu,
         "invalid length 16, expected 4 values (R, G, B, A) for each of 4294967295 × 4294967295 "
         "pixels"},
    };
    for (const auto& c : cases) {
        auto made = create(*webview, std::vector<std::uint8_t>(c.length, 1), c.width, c.height);
        ASSERT_FALSE(made) << c.length;
        EXPECT_EQ(made.error().message,
                  std::string("invalid args `rgba` for command `new`: ") + c.inner);
    }
    // A refused create leaves no entry behind.
    EXPECT_EQ(webview->size(), 0u);
}

TEST_F(ImageCommands, OnlyTheCallingWebViewsImagesAreFound) {
    // The image exists, but in the application's table. size looks in the table it is given and
    // does not go on to the others.
    auto id = create(registry.application(), {1, 2, 3, 4}, 1, 1);
    ASSERT_TRUE(id);
    EXPECT_EQ(size_answer(*id), "The resource id " + std::to_string(*id) + " is invalid.");

    // Here the table is right and the type wrong; the message is the same as for an id that names
    // nothing.
    auto other = webview->add(std::make_shared<NotAnImage>());
    ASSERT_TRUE(other);
    EXPECT_EQ(size_answer(*other), "The resource id " + std::to_string(*other) + " is invalid.");
    EXPECT_EQ(rgba(*webview, *other).error().message,
              "The resource id " + std::to_string(*other) + " is invalid.");
    // close takes anything, not only images.
    EXPECT_TRUE(resources::close(registry, "main", "main", *other));
}

TEST(ImageDecoding, IsNotBuiltIn) {
    EXPECT_EQ(from_bytes().message,
              "decoding an image from bytes is not available in this build of Vireo");
    EXPECT_EQ(from_path().message,
              "decoding an image from a path is not available in this build of Vireo");
}

// The rgba argument as the page sends it: an array of numbers 0 to 255.
TEST(ImageArguments, RgbaIsASequenceOfBytes) {
    using bridge::Json;
    // A value outside 0 to 255 is an invalid value, a string in the list an invalid type, and a
    // payload that is no list fails as a whole with "expected a sequence".
    const std::pair<const char*, const char*> failures[] = {
        {R"({"rgba": [1, 2, 256]})",
         "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
        {R"({"rgba": [1, -1]})",
         "invalid args `rgba` for command `new`: invalid value: integer `-1`, expected u8"},
        {R"({"rgba": [1, "2"]})",
         "invalid args `rgba` for command `new`: invalid type: string \"2\", expected u8"},
        {R"({"rgba": "AAAA"})",
         "invalid args `rgba` for command `new`: invalid type: string \"AAAA\", expected a "
         "sequence"},
        {R"({"rgba": {"0": 1}})",
         "invalid args `rgba` for command `new`: invalid type: map, expected a sequence"},
    };
    for (const auto& [payload, text] : failures) {
        auto read =
            bridge::args::get<std::vector<std::uint8_t>>("new", Json::parse(payload), "rgba");
        ASSERT_FALSE(read) << payload;
        EXPECT_EQ(read.error().message, text);
    }
    // 0 and 255, the two ends of the range, are accepted.
    auto read = bridge::args::get<std::vector<std::uint8_t>>(
        "new", Json::parse(R"({"rgba": [0, 127, 255, 3]})"), "rgba");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (std::vector<std::uint8_t>{0, 127, 255, 3}));
    // An empty list is a valid argument, as an image without pixels needs it.
    EXPECT_TRUE(
        bridge::args::get<std::vector<std::uint8_t>>("new", Json::parse(R"({"rgba": []})"), "rgba")
            ->empty());
}

}  // namespace
}  // namespace vireo::model::image
