/*
 * Gives three consecutive buttons their pictures, passing over a missing button and doing nothing
 * without a dialog.
 */
#include "frontend/region_pictures.h"

#include "ui/dialog.h"
#include "ui/widgets/button.h"

namespace RegionPictures {

void Show(Dialog* dialog) {
    for (int32_t i = 0; dialog && i < 3; ++i)
        if (Button* button = dialog->GetControlAs<Button>(kFirstButton + i))
            button->SetIcon(kNames[i], 1);
}

} // namespace RegionPictures
