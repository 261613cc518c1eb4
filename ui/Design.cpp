#include "ui/Design.h"

#include <algorithm>

namespace qov {

TPlace PlaceInside(TPlace wanted, TArea area)
{
    TPlace place = wanted;
    place.Width = std::min(wanted.Width, std::max(area.Right - area.Left, 1));
    place.Height = std::min(wanted.Height, std::max(area.Bottom - area.Top, 1));
    place.X = std::clamp(wanted.X, area.Left, area.Right - place.Width);
    place.Y = std::clamp(wanted.Y, area.Top, area.Bottom - place.Height);
    return place;
}

TPlace PreviewPlace(TPlace owner, int width, int height, int offset, TArea area)
{
    return PlaceInside({owner.X + offset, owner.Y + offset, width, height}, area);
}

TPlace FindBoxPlace(TPlace owner, int width, int height, TArea area)
{
    TPlace wanted{owner.X + owner.Width - width, owner.Y - height, width, height};
    if (wanted.Y < area.Top)
        wanted = {owner.X + owner.Width, owner.Y, width, height};
    return PlaceInside(wanted, area);
}

}  // namespace qov
