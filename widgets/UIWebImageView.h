// A white tile with a soft grey shadow: a picture loaded by URL into the temporary picture
// folder, a title line, a heart icon and a count line. The show wall's waterfall cells
// build on it. Main thread.
#pragma once

#include "widgets/LMImageView.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>

class UIWebImageView : public ui::View {
public:
    static constexpr double kImageWidth = 90;

    explicit UIWebImageView(const ui::Rect& frame);

    // Lays the parts out under a picture of that height and loads the picture.
    void loadImageWithUrl(const std::string& url, const std::string& title, int badyNum, double imageHeight);

    int style() const { return style_; }
    void setStyle(int style) { style_ = style; }
    LMImageView& imageView() const { return *imageView_; }
    ui::Label& titleLabel() const { return *titleLabel_; }
    ui::Label& subTitleLabe() const { return *subTitleLabe_; }
    ui::ImageView& badyIconImageView() const { return *badyIconImageView_; }

private:
    int style_ = 0;
    std::shared_ptr<LMImageView> imageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> subTitleLabe_;
    std::shared_ptr<ui::ImageView> badyIconImageView_;
};
