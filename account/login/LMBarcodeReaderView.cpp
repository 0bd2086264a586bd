/*
 * Joins a barcode reader to an image view: the reader takes frames from a source, and its
 * callbacks turn each grey frame into a picture to show, or pass the symbols read on to the reader
 * delegate. The view registers itself with the reader when built and must unregister before it
 * goes.
 */
#include "account/login/LMBarcodeReaderView.h"

#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/ui/ImageView.h"

// A configured device wins over configured pictures; the pictures are looked up only when the
// device name is empty.
std::unique_ptr<kits::FrameSource> LMBarcodeReaderView::configuredSource() {
    if (const std::string device = LMServiceConfig::cameraDevice(); !device.empty())
        return std::make_unique<kits::V4L2FrameSource>(device);
    if (auto pictures = LMServiceConfig::cameraPictures(); !pictures.empty())
        return std::make_unique<kits::ImageFileFrameSource>(std::move(pictures));
    return nullptr;
}

LMBarcodeReaderView::LMBarcodeReaderView(const ui::Rect& frame) : LMBarcodeReaderView(frame, configuredSource()) {}

LMBarcodeReaderView::LMBarcodeReaderView(const ui::Rect& frame, std::unique_ptr<kits::FrameSource> source)
    : ui::View(frame), reader_(std::move(source)) {
    setBackgroundColor(ui::Color::blackColor());
    picture_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, frame.width(), frame.height()));
    picture_->setContentMode(ui::ContentMode::ScaleAspectFill);
    picture_->setClipsToBounds(true);
    addSubview(picture_);
    reader_.setDelegate(this);
}

// The delegate is cleared before stopping, so that the reader cannot call back into a view being
// destroyed.
LMBarcodeReaderView::~LMBarcodeReaderView() {
    reader_.setDelegate(nullptr);
    reader_.stop();
}

bool LMBarcodeReaderView::start() { return reader_.start(); }

void LMBarcodeReaderView::stop() { reader_.stop(); }

ui::ImagePtr LMBarcodeReaderView::shownFrame() const { return picture_->image(); }

ui::ImagePtr LMBarcodeReaderView::pictureOf(const kits::GreyFrame& frame) {
    // The conversion relies on one byte per pixel: a 4 by 3 frame must hold exactly 12, otherwise
    // the result is null.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height))
        return nullptr;
    std::vector<uint8_t> rgb(frame.pixels.size() * 3);
    // Each grey value is repeated for red, green and blue, so 200 becomes 200, 200, 200.
    for (size_t i = 0; i < frame.pixels.size(); ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = frame.pixels[i];
    return ui::Image::fromRGB24(rgb.data(), frame.width, frame.height, false);
}

void LMBarcodeReaderView::barcodeReaderDidShowFrame(kits::BarcodeReader&,
                                                    const std::shared_ptr<const kits::GreyFrame>& frame) {
    // A null frame leaves the last picture showing.
    if (frame) picture_->setImage(pictureOf(*frame));
}

void LMBarcodeReaderView::barcodeReaderDidReadSymbols(kits::BarcodeReader&, const std::vector<std::string>& symbols,
                                                      const std::shared_ptr<const kits::GreyFrame>& frame) {
    if (readerDelegate_) readerDelegate_->readerViewDidReadSymbols(*this, symbols, frame ? pictureOf(*frame) : nullptr);
}
