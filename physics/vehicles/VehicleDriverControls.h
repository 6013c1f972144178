// A driver at the keyboard or a game pad: each frame the devices' state
// becomes the vehicle's input targets (the vehicle moves its pedals and
// steering towards them every physics sub-step).
//
// Keyboard: Up or W accelerates; Down or S brakes, and once the car is
// slower than 1 m/s forwards it works the reverse pedal instead; Left or A
// and Right or D steer; Space pulls the handbrake; with manual gears Q and E
// shift down and up. Pad: the left stick steers; button 1 accelerates,
// button 2 brakes and reverses as Down does, button 4 pulls the handbrake;
// the left and right shoulder buttons shift down and up.
#pragma once

class VehicleBody;
class VnInputDevice;

// USB HID usages of the keys read here.
enum : unsigned
{
    VN_DRIVE_KEY_RIGHT = 79,
    VN_DRIVE_KEY_LEFT = 80,
    VN_DRIVE_KEY_DOWN = 81,
    VN_DRIVE_KEY_UP = 82,
    VN_DRIVE_KEY_SPACE = 44,
    VN_DRIVE_KEY_Q = 20,
    VN_DRIVE_KEY_E = 8,
};

class VehicleDriverControls
{
public:
    // Either device may be null. A pad's stick steers whenever it is out of
    // its centre; otherwise the keys do.
    static void Apply(VehicleBody& vehicle, VnInputDevice* pKeyboard, VnInputDevice* pPad);
};
