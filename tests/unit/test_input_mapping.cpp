/*
 * Checks how raw joystick, hat, mouse and key input turns into navigator changes. Axis values are
 * first brought to the range 0 to 65535, with 32500 as the centre; applyJoystick then turns a
 * reading into thrust, roll, pitch and look offsets. MouseDrag keeps the last pointer position
 * between events, so the order of its calls matters.
 */
#include <gtest/gtest.h>

#include "core/InputMapping.h"
#include "navigation/Navigator.h"

TEST(InputMapping, JoystickAxesMapOntoTheRawRange)
{
    EXPECT_EQ(mapJoystickAxis(-32768, -32768, 32767), 0);
    EXPECT_EQ(mapJoystickAxis(32767, -32768, 32767), 65535);
    EXPECT_EQ(mapJoystickAxis(0, 0, 255), 0);
    EXPECT_EQ(mapJoystickAxis(255, 0, 255), 65535);
    EXPECT_EQ(mapJoystickAxis(300, 0, 255), 65535);  // clamped
    EXPECT_EQ(mapJoystickAxis(5, 7, 7), 32500);       // empty range: centre
}

TEST(InputMapping, JoystickThrustDeadZoneRollAndPitch)
{
    struct Case {
        const char* name;
        JoystickReading reading;
        double thrust;
        double roll;
        double pitch;
    };
    // Degrees per unit of stick offset: the first factor is 1 / 32500, so an offset of 32500 gives
    // 0.4 degrees for one call. Thrust is 10000 * (1 - throttle / 65000), which makes 65535
    // slightly negative: -82.3. An offset of 1500 is still dead, 2000 is not.
    const double full = 0.00003076923076923077 * 0.4;
    const Case cases[] = {
        {"centred, throttle 0", {32500, 32500, 0, -1}, 10000.0, 0.0, 0.0},
        {"inside the dead zone", {33000, 31000, 65000, -1}, 0.0, 0.0, 0.0},
        {"edge of the dead zone", {34500, 32500, 65000, -1}, 0.0, 2000 * full, 0.0},
        {"pitch back, throttle max", {32500, 65535, 65535, -1}, -82.3, 0.0, 33035 * full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Navigator navigator;
        applyJoystick(navigator, c.reading);
        EXPECT_NEAR(navigator.thrust(), c.thrust, 0.1);
        EXPECT_NEAR(navigator.getViewpoint()->getRoll(), c.roll, 1e-9);
        EXPECT_NEAR(navigator.getViewpoint()->getPitch(), c.pitch, 1e-9);
    }
}

TEST(InputMapping, JoystickHatSetsLookOffsets)
{
    struct Case {
        int pov;
        int yaw;
        int pitch;
    };
    const Case cases[] = {{27000, 270, 0}, {9000, 90, 0}, {18000, 0, -30},
                          {0, 0, 30},      {4500, 0, 0},  {-1, 0, 0}};
    // One navigator serves all cases, which shows that each reading replaces the offsets: the yaw
    // of 90 is gone once the hat points to 18000. The diagonal 4500 gives no offset.
    Navigator navigator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pov);
        applyJoystick(navigator, {32500, 32500, 65000, c.pov});
        EXPECT_EQ(navigator.getViewpoint()->getViewYawOffset(), c.yaw);
        EXPECT_EQ(navigator.getViewpoint()->getViewPitchOffset(), c.pitch);
    }
}

TEST(InputMapping, MouseDragTurnsOnlyWithAButton)
{
    Navigator navigator;
    MouseDrag mouse;
    // An event without a button still records the position, so the next drag starts there without
    // a jump. A drag turns 0.1 degrees per pixel.
    mouse.onEvent(navigator, 100.0f, 100.0f, false);  // button down here
    mouse.onEvent(navigator, 110.0f, 100.0f, true);   // drag 10 px right
    EXPECT_NEAR(navigator.getViewpoint()->getHeading(), 1.0, 1e-9);
    mouse.onEvent(navigator, 110.0f, 90.0f, true);    // 10 px up: pitch up
    EXPECT_NEAR(navigator.getViewpoint()->getPitch(), 1.0, 1e-9);
    mouse.onEvent(navigator, 150.0f, 50.0f, false);   // no button: nothing
    EXPECT_NEAR(navigator.getViewpoint()->getHeading(), 1.0, 1e-9);
    EXPECT_NEAR(navigator.getViewpoint()->getPitch(), 1.0, 1e-9);
    mouse.onEvent(navigator, 151.9f, 50.0f, true);    // from 150, not from 110
    // The wider tolerance is for 151.9f, which a float holds only approximately.
    EXPECT_NEAR(navigator.getViewpoint()->getHeading(), 1.0 + 0.19, 1e-5);
}

TEST(InputMapping, KeyStep)
{
    EXPECT_EQ(keyStep(false), 0.3f);
    EXPECT_EQ(keyStep(true), 3.0f);
}
