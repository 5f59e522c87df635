// The base of the widgets whose face follows a state: 0 plain, 3 disabled,
// the rest their own (hover, pressed, selected); enabling and disabling
// set the state along with the flag.
#pragma once

#include "ui/control.h"

#include <cstdint>

class StatedControl : public UifControl {
public:
    int32_t GetState() const { return state_; }

    void Enable() override {
        disabled_ = false;
        state_ = 0;
    }
    void Disable() override {
        disabled_ = true;
        state_ = 3;
    }

protected:
    int32_t state_ = 0;
};
