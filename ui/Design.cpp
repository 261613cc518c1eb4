#include "ui/Design.h"

#include <algorithm>
#include <cstdint>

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

TPlace PreviewPlace(TPlace owner, int width, int height, TPlace least, TArea area,
                    const std::optional<TPlace>& remembered, const std::vector<TArea>& screens)
{
    if (remembered && remembered->Width > 0 && remembered->Height > 0) {
        const int64_t middleX = int64_t(remembered->X) + remembered->Width / 2;
        const int64_t middleY = int64_t(remembered->Y) + remembered->Height / 2;
        TPlace kept = *remembered;
        kept.Width = std::max(kept.Width, least.Width);
        kept.Height = std::max(kept.Height, least.Height);
        for (const TArea& screen : screens)
            if (middleX >= screen.Left && middleX < screen.Right && middleY >= screen.Top && middleY < screen.Bottom)
                return PlaceInside(kept, screen);
    }
    const int right = owner.X + owner.Width;
    const int bottom = owner.Y + owner.Height;
    const int roomRight = area.Right - right;
    const int roomBelow = area.Bottom - bottom;
    if (roomRight >= width)
        return PlaceInside({right, owner.Y, width, height}, area);
    if (roomBelow >= height)
        return PlaceInside({owner.X, bottom, width, height}, area);
    // Squeezed: the side that holds the larger share of the window.
    if (int64_t(roomRight) * height >= int64_t(roomBelow) * width)
        return PlaceInside({right, owner.Y, std::max(roomRight, std::min(least.Width, width)), height}, area);
    return PlaceInside({owner.X, bottom, width, std::max(roomBelow, std::min(least.Height, height))}, area);
}

int PreviewClientWidth(int dpi, int hexLineWidth, int hexExtra)
{
    return std::max(Scaled(kDesignedPreview.Width, dpi), hexLineWidth + hexExtra + 2 * Scaled(kDesignedPreview.Margin, dpi));
}

TPreviewLayout PreviewLayout(int dpi, int width, int height, bool fit, bool readAs, int summaryLine,
                             const std::function<int(int width)>& summaryHeight)
{
    const TDesignedPreview& design = kDesignedPreview;
    const int margin = Scaled(design.Margin, dpi);
    const int buttonHeight = Scaled(design.ButtonHeight, dpi);
    TPreviewLayout layout;
    // The buttons from the right: the code page, the toggle, the fit box.
    int left = width - margin;
    const auto button = [&](bool shown, int designedWidth) {
        if (!shown)
            return TArea{left, margin, left, margin};
        const TArea place{left - Scaled(designedWidth, dpi), margin, left, margin + buttonHeight};
        left = place.Left - margin;
        return place;
    };
    layout.Encoding = button(readAs, design.EncodingWidth);
    layout.AsText = button(readAs, design.AsTextWidth);
    layout.Fit = button(fit, design.FitWidth);
    const int beside = left - margin;
    int top = margin;
    int summaryWidth = beside;
    if (summaryLine > beside) {
        // No room for its lines beside the buttons: below them, across.
        top = fit || readAs ? margin + buttonHeight + margin : margin;
        summaryWidth = width - 2 * margin;
    }
    summaryWidth = std::max(summaryWidth, 1);
    const int textHeight = std::max(summaryHeight(summaryWidth), 0);
    layout.Summary = {margin, top, margin + summaryWidth, top + textHeight};
    const int contentTop = std::max(layout.Summary.Bottom, top == margin ? margin + buttonHeight : 0) + margin;
    layout.Content = {margin, contentTop, std::max(width - margin, margin), std::max(height - margin, contentTop)};
    return layout;
}

int PreviewLeastClientWidth(int dpi)
{
    const TDesignedPreview& design = kDesignedPreview;
    const int buttons = Scaled(design.FitWidth, dpi) + Scaled(design.AsTextWidth, dpi)
        + Scaled(design.EncodingWidth, dpi) + 2 * Scaled(design.Margin, dpi);
    return std::max({Scaled(design.MinWidth, dpi), buttons + 2 * Scaled(design.Margin, dpi),
                     Scaled(design.SummaryMinWidth, dpi) + 2 * Scaled(design.Margin, dpi)});
}

int PreviewLeastClientHeight(int dpi)
{
    return Scaled(kDesignedPreview.MinHeight, dpi);
}

std::string PlaceText(TPlace place)
{
    return std::to_string(place.X) + "," + std::to_string(place.Y) + "," + std::to_string(place.Width) + ","
        + std::to_string(place.Height);
}

std::optional<TPlace> PlaceFromText(const std::string& text)
{
    int values[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != ',')
                return std::nullopt;
            ++at;
        }
        const size_t start = at;
        if (at < text.size() && text[at] == '-')
            ++at;
        int64_t value = 0;
        const size_t digits = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digits < 9)
            value = value * 10 + (text[at++] - '0');
        if (at == digits)
            return std::nullopt;
        values[i] = int(text[start] == '-' ? -value : value);
    }
    if (at != text.size() || values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return TPlace{values[0], values[1], values[2], values[3]};
}

TPlace FindBoxPlace(TPlace owner, int width, int height, TArea area)
{
    TPlace wanted{owner.X + owner.Width - width, owner.Y - height, width, height};
    if (wanted.Y < area.Top)
        wanted = {owner.X + owner.Width, owner.Y, width, height};
    return PlaceInside(wanted, area);
}

}  // namespace qov
