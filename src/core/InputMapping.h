// The canvas's input rules, kept free of the window toolkit so they can be
// tested: joystick axes and hat onto thrust, roll, pitch and look offsets;
// mouse drags onto heading and pitch steps.
#pragma once

class Navigator;

struct JoystickReading {
    int x = 32500;     // stick, 0..65535, 32500 is the centre
    int y = 32500;
    int z = 65000;     // throttle, 0..65535
    int pov = -1;      // hat in hundredths of a degree; anything else: centred
};

// Maps a raw axis value of the range [min, max] onto 0..65535 (clamped).
int mapJoystickAxis(int value, int min, int max);

// One joystick poll: thrust, dead zone, roll, pitch and the hat's look offsets.
void applyJoystick(Navigator& navigator, const JoystickReading& reading);

// The mouse state of the canvas between two events.
class MouseDrag {
public:
    // Every mouse event: a motion with a button held turns the eye by 0.1
    // degree per pixel; then the position is kept, truncated toward zero.
    void onEvent(Navigator& navigator, float x, float y, bool motionWithButton);
    void reset();

private:
    float mouseX_ = 0.0f;
    float mouseY_ = 0.0f;
    int lastMouseX_ = 0;
    int lastMouseY_ = 0;
};

// The step of the arrow and page keys: 3.0 with Shift, else 0.3.
inline float keyStep(bool shift) { return shift ? 3.0f : 0.3f; }
