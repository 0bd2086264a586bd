#include "showwall/LMRankShowPhotoViewController.h"

LMRankShowPhotoViewController::LMRankShowPhotoViewController() = default;

LMRankShowPhotoViewController::~LMRankShowPhotoViewController() = default;

void LMRankShowPhotoViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle("秀场");
}
