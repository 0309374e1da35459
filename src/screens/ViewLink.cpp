/*
 * Writes and reads links that carry a view, in the form address#view=x,y,width,height.
 * `viewLinkFor` appends the fragment, `splitViewLink` cuts it off again and has
 * `parseViewFragment` read it. A fragment counts only as a whole: exactly four numbers within
 * range and a positive size, or no view.
 */
#include "screens/ViewLink.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace velnorzui {

namespace {

constexpr const char* kViewKey = "view=";

// One number of the fragment: optional '-', digits with at most one '.', an optional exponent.
// `from_chars` is locale-free, so a link reads the same everywhere.
std::optional<double> readNumber(const char* first, const char* last) {
    // An empty piece, as in "1,,3,4", ends here, before `*first` is read.
    if (first == last || *first == '+') {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // `end != last` refuses trailing text such as "12px". `from_chars` also accepts "inf" and
    // "nan", and a NaN would pass the comparison with the limit, so `isfinite` is needed too.
    if (error != std::errc() || end != last || !std::isfinite(value) ||
        std::fabs(value) > kLargestViewLinkNumber) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<engine::Rect> parseViewFragment(const std::string& fragment) {
    const std::string key = kViewKey;
    if (fragment.compare(0, key.size(), key) != 0) {
        return std::nullopt;
    }
    std::array<double, 4> numbers{};
    std::size_t start = key.size();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::size_t comma = fragment.find(',', start);
        const bool last = i + 1 == numbers.size();
        // A comma must follow each number but the last: "1,2,3" fails at the third, "1,2,3,4,5" at
        // the fourth.
        if (last != (comma == std::string::npos)) {
            return std::nullopt;
        }
        const std::size_t end = last ? fragment.size() : comma;
        const std::optional<double> number = readNumber(fragment.data() + start, fragment.data() + end);
        if (!number) {
            return std::nullopt;
        }
        numbers[i] = *number;
        start = end + 1;
    }
    const auto x = static_cast<float>(numbers[0]);
    const auto y = static_cast<float>(numbers[1]);
    const auto width = static_cast<float>(numbers[2]);
    const auto height = static_cast<float>(numbers[3]);
    // A size that underflows to zero as a float is no size either.
    if (!(width > 0.0f) || !(height > 0.0f)) {
        return std::nullopt;
    }
    return engine::Rect(x, y, width, height);
}

ViewLink splitViewLink(const std::string& link) {
    // The last '#' counts, so an address with a fragment of its own keeps it: "a#b#view=0,0,9,9"
    // gives "a#b".
    const std::size_t hash = link.rfind('#');
    if (hash == std::string::npos || link.compare(hash + 1, std::string(kViewKey).size(), kViewKey) != 0) {
        return {link, std::nullopt};
    }
    // A malformed view is still cut off: "a#view=1,2" gives "a" and no view.
    return {link.substr(0, hash), parseViewFragment(link.substr(hash + 1))};
}

std::string viewLinkFor(const std::string& address, const engine::Rect& view) {
    std::string link = address + "#" + kViewKey;
    const std::array<float, 4> numbers = {view.origin.x, view.origin.y, view.size.width, view.size.height};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The shortest form of a float fits well within 32 characters, so the conversion cannot
        // run out of room.
        std::array<char, 32> text{};
        // The shortest text that reads back as the same float.
        const auto result = std::to_chars(text.data(), text.data() + text.size(), numbers[i]);
        if (i > 0) {
            link += ',';
        }
        link.append(text.data(), result.ptr);
    }
    return link;
}

}  // namespace velnorzui
