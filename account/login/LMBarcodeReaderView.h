// The camera barcode reader view: shows the camera's frames and tells its reader delegate,
// on the main loop, the texts of the symbols found inside the scan crop, with the frame's
// picture. The camera is the configuration's (camera.device, else camera.pictures, see
// LMServiceConfig.h) unless a source is given. Zoom is recorded only. Main thread.
#pragma once

#include "platform/kits/BarcodeReader.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class ImageView;
}

class LMBarcodeReaderView;

class LMBarcodeReaderViewDelegate {
public:
    virtual ~LMBarcodeReaderViewDelegate() = default;
    virtual void readerViewDidReadSymbols(LMBarcodeReaderView& readerView, const std::vector<std::string>& symbols,
                                          const ui::ImagePtr& image) = 0;
};

class LMBarcodeReaderView : public ui::View, private kits::BarcodeReaderDelegate {
public:
    // The configured camera; null when the configuration names none.
    static std::unique_ptr<kits::FrameSource> configuredSource();

    explicit LMBarcodeReaderView(const ui::Rect& frame);
    LMBarcodeReaderView(const ui::Rect& frame, std::unique_ptr<kits::FrameSource> source);
    ~LMBarcodeReaderView() override;

    LMBarcodeReaderViewDelegate* readerDelegate() const { return readerDelegate_; }
    void setReaderDelegate(LMBarcodeReaderViewDelegate* delegate) { readerDelegate_ = delegate; }
    kits::ScanCrop scanCrop() const { return reader_.scanCrop(); }
    void setScanCrop(const kits::ScanCrop& crop) { reader_.setScanCrop(crop); }
    double zoom() const { return reader_.zoom(); }
    void setZoom(double zoom) { reader_.setZoom(zoom); }

    // False when the camera does not open.
    bool start();
    void stop();
    bool isRunning() const { return reader_.isRunning(); }
    kits::BarcodeReader& reader() { return reader_; }
    // The picture of the newest frame shown (null before the first).
    ui::ImagePtr shownFrame() const;

    static ui::ImagePtr pictureOf(const kits::GreyFrame& frame);

private:
    void barcodeReaderDidShowFrame(kits::BarcodeReader& reader,
                                   const std::shared_ptr<const kits::GreyFrame>& frame) override;
    void barcodeReaderDidReadSymbols(kits::BarcodeReader& reader, const std::vector<std::string>& symbols,
                                     const std::shared_ptr<const kits::GreyFrame>& frame) override;

    LMBarcodeReaderViewDelegate* readerDelegate_ = nullptr;
    std::shared_ptr<ui::ImageView> picture_;
    kits::BarcodeReader reader_;
};
