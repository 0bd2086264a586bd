// Steps into and out of a live room shared by the window tests, taken as a person takes
// them (clicks), with the simulated service scripted through its control channel for what
// it does not yet play by itself: the three-microphone room and the singers' streams.
#pragma once

#include "tests/window/support/WindowAppTest.h"

#include "room/LMNewMediaViewController.h"
#include "room/LMShowVideoView.h"

namespace window_test {

// From the hall: the side menu's header opens the login screen; the name and password are
// typed on the keyboard and 登录 clicked; true once logged in and back in the hall.
bool logIn(WindowAppTest& test, const std::string& name = "10086", const std::string& password = "secret");

// From the hall: a click on the first anchor's tile; once the room screen shows, the
// service plays the three-microphone room, names its media server and streams the singers'
// pictures (red, green, blue) on the wall clock for `seconds`; returns the room screen once
// the watched microphone's picture shows (null, with a test failure, when a step did not come).
LMNewMediaViewController* enterStreamingRoom(WindowAppTest& test, double seconds = 60);

// From the hall: a click on the anchor's tile, into the world's live room; returns the room
// screen once the watched microphone's picture shows (null when it did not).
LMNewMediaViewController* enterAnchorRoom(WindowAppTest& test, const std::string& anchor);

// The video view of the microphone the room screen watches (null when none).
LMShowVideoView* watchedVideo(LMNewMediaViewController& room);

// launch(), logIn() and enterStreamingRoom(); then, when the room's bars are hidden, a click
// on the video shows them: the bars are shown, to hide again on their own or at a click.
// `video` gets the watched video's centre. Null, with a test failure, when a step failed.
LMNewMediaViewController* enterStreamingRoomWithBarsShown(WindowAppTest& test, ui::Point& video);

// The room screen's menu, then its "退出房间": back in the hall, out of the room.
bool leaveRoom(WindowAppTest& test, LMNewMediaViewController& room);

}  // namespace window_test
