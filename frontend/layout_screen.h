// A front-end screen that shows one layout, named as the screen: entering
// the screen loads and opens it.
#pragma once

#include "ui/screen_stack.h"

class LayoutScreen : public Screen {
public:
    bool Enter() override;

protected:
    explicit LayoutScreen(const char* layout) : layout_(layout) { name = layout; }
    const char* Layout() const { return layout_; }

private:
    const char* layout_;
};
