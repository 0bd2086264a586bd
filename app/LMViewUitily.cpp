/*
 * Forwards to the static animation calls of ui::View. The block opened by moveViewAnimations stays
 * open until commitAnimations, so the calls go in pairs.
 */
#include "app/LMViewUitily.h"

#include "platform/ui/View.h"

LMViewUitily& LMViewUitily::defaultUitily() {
    // Never deleted, so it stays usable during static destruction.
    static LMViewUitily* const utility = new LMViewUitily;
    return *utility;
}

void LMViewUitily::moveViewAnimations(float seconds, bool repeatAuto) {
    ui::View::beginAnimations("animationID");
    ui::View::setAnimationDuration(seconds);
    ui::View::setAnimationCurve(ui::AnimationCurve::EaseInOut);
    ui::View::setAnimationRepeatAutoreverses(repeatAuto);
}

void LMViewUitily::commitAnimations() { ui::View::commitAnimations(); }
