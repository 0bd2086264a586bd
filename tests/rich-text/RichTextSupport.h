// Shared by the rich-text tests: the measurers (Measurers.h), a bundle folder with the
// project's pictures and the test's own, and counting colours in a drawn picture.
#pragma once

#include "richtext/YXTextMeasurer.h"
#include "richtext/YXTextStyleLabel.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Resources.h"
#include "tests/support/PeerService.h"
#include "tests/support/TestHome.h"
#include "tests/rich-text/Measurers.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace richtext {

// Installs a measurer for the test's lifetime.
template <class M>
class Installed {
public:
    Installed() : measurer_(std::make_shared<M>()) { YXTextMeasurer::install(measurer_); }
    ~Installed() { YXTextMeasurer::install(nullptr); }
    M& operator*() { return *measurer_; }
    M* operator->() { return measurer_.get(); }

private:
    std::shared_ptr<M> measurer_;
};

// --- Pictures and the bundle ------------------------------------------------------------

// A PNG of one colour.
inline std::string solidPng(int width, int height, const ui::Color& color) {
    ui::Canvas canvas(ui::Size{static_cast<double>(width), static_cast<double>(height)});
    canvas.setFillColor(color);
    canvas.fillRect(ui::Rect(0, 0, width, height));
    const std::vector<uint8_t> png = canvas.makeImage()->pngData();
    return std::string(png.begin(), png.end());
}

// The picture bundle of the UI layer pointed at a folder of the test's own, put back when
// it goes. The project's fonts and bundle pictures (the chat faces, the default picture)
// are linked in; add() puts further pictures beside them.
class PictureBundle {
public:
    explicit PictureBundle(const std::filesystem::path& folder) : folder_(folder), previous_(ui::resourceDirectory()) {
        ui::Font::system(12);  // the font configuration is read once, from the project
        std::filesystem::create_directories(folder_);
        const std::filesystem::path resources = std::filesystem::path(lumora::testing::sourceDir()) / "resources";
        for (const char* linked : {"fonts", "images"}) {
            std::error_code error;
            std::filesystem::create_directory_symlink(resources / linked, folder_ / linked, error);
        }
        ui::setResourceDirectory(folder_.string());
    }
    ~PictureBundle() { ui::setResourceDirectory(previous_); }
    void add(const std::string& name, const std::string& bytes) { lumora::testing::writeFile(folder_ / name, bytes); }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::string previous_;
};

// Pixels of `area` that are opaque (alpha above 200) and within `tolerance` of the colour
// in each channel.
inline int countColour(const ui::Image& image, const ui::Rect& area, int red, int green, int blue,
                       int tolerance = 40) {
    int count = 0;
    for (int y = static_cast<int>(area.minY()); y < static_cast<int>(area.maxY()); ++y) {
        for (int x = static_cast<int>(area.minX()); x < static_cast<int>(area.maxX()); ++x) {
            const uint32_t p = image.pixel(x, y);
            const int channels[] = {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF),
                                    static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
            if (channels[0] > 200 && std::abs(channels[1] - red) < tolerance &&
                std::abs(channels[2] - green) < tolerance && std::abs(channels[3] - blue) < tolerance)
                ++count;
        }
    }
    return count;
}

// Colours of the bundle's pictures: the first chat faces' skin and the default picture's
// face.
constexpr int kFaceSkin[3] = {255, 214, 64};
constexpr int kDefaultFace[3] = {217, 217, 217};

}  // namespace richtext
