// Shared by the rich-text tests: the measurers (Measurers.h), a bundle folder with
// pictures the test draws itself, and services whose download queue really downloads.
#pragma once

#include "app/YXTextMeasurer.h"
#include "app/YXTextStyleLabel.h"
#include "LumoraModel/model/LMDownImageOperation.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Resources.h"
#include "tests/model-items-user/ItemsTestSupport.h"
#include "tests/rich-text/Measurers.h"

#include <atomic>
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

inline std::string sourceDir() {
    const char* dir = std::getenv("LUMORA_SOURCE_DIR");
    return dir && *dir ? dir : ".";
}

// A PNG of one colour.
inline std::string solidPng(int width, int height, const ui::Color& color) {
    ui::Canvas canvas(ui::Size{static_cast<double>(width), static_cast<double>(height)});
    canvas.setFillColor(color);
    canvas.fillRect(ui::Rect(0, 0, width, height));
    const std::vector<uint8_t> png = canvas.makeImage()->pngData();
    return std::string(png.begin(), png.end());
}

// The picture bundle of the UI layer pointed at a folder of the test's own (the project's
// fonts linked in), put back when it goes.
class PictureBundle {
public:
    explicit PictureBundle(const std::filesystem::path& folder) : folder_(folder), previous_(ui::resourceDirectory()) {
        ui::Font::system(12);  // the font configuration is read once, from the project
        std::filesystem::create_directories(folder_);
        std::error_code error;
        std::filesystem::create_directory_symlink(std::filesystem::path(sourceDir()) / "resources" / "fonts",
                                                  folder_ / "fonts", error);
        ui::setResourceDirectory(folder_.string());
    }
    ~PictureBundle() { ui::setResourceDirectory(previous_); }
    void add(const std::string& name, const std::string& bytes) { lumora::testing::writeFile(folder_ / name, bytes); }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::string previous_;
};

// --- Services whose download queue downloads ----------------------------------------------

class DownloadingServices : public model_test::ItemsFakeServices {
public:
    void addDownImageWithImageUrl(const std::string& url, int type) override {
        model_test::ItemsFakeServices::addDownImageWithImageUrl(url, type);
        ++requests;
        LMDownImageOperation::addOperationUnlessQueued(downImageQueue(),
                                                       std::make_shared<LMDownImageOperation>(url, type));
    }
    std::atomic<int> requests{0};
};

class InstalledDownloads {
public:
    InstalledDownloads() : fake_(std::make_shared<DownloadingServices>()) {
        foundation::RunLoop::main().bindToCurrentThread();
        LMServices::install(fake_);
    }
    ~InstalledDownloads() {
        fake_->downImageQueue().waitUntilAllOperationsAreFinished();
        foundation::RunLoop::main().runUntilIdle();
        LMServices::install(nullptr);
    }
    DownloadingServices* operator->() { return fake_.get(); }
    // Waits for the queue, then delivers what it posted to the main thread.
    void finishDownloads() {
        fake_->downImageQueue().waitUntilAllOperationsAreFinished();
        foundation::RunLoop::main().runUntilIdle();
    }

private:
    std::shared_ptr<DownloadingServices> fake_;
};

}  // namespace richtext
