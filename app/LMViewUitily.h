// The UI utility singleton through which screens run shared animations (and, as it grows,
// open screens, show tips and alerts, and enter rooms). Main thread.
#pragma once

class LMViewUitily {
public:
    static LMViewUitily& defaultUitily();

    // Opens an ease-in-out view animation block named "animationID" of that length and
    // autoreverse flag; the view changes made before commitAnimations animate.
    void moveViewAnimations(float seconds, bool repeatAuto);
    void commitAnimations();

    LMViewUitily(const LMViewUitily&) = delete;
    LMViewUitily& operator=(const LMViewUitily&) = delete;

private:
    LMViewUitily() = default;
};
