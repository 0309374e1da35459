/*
 * Hands out shares of a byte limit shared between threads, using atomic counters instead of a
 * lock. Each share is a move-only reservation that gives its bytes back when destroyed,
 * overwritten or shrunk.
 */
#include "engine/image/DecodeBudget.h"

#include <utility>

namespace engine {

std::optional<DecodeBudget::Reservation> DecodeBudget::tryReserve(std::size_t bytes) {
    std::size_t current = _reserved.load();
    do {
        // Subtracting avoids overflow in the sum: with a limit of 100 and 70 reserved, 40 is
        // refused because 70 > 60. A failed exchange reloads `current`, so the limit is tested
        // again.
        if (bytes > _limit || current > _limit - bytes) {
            return std::nullopt;
        }
    } while (!_reserved.compare_exchange_weak(current, current + bytes));
    std::size_t peak = _peak.load();
    while (current + bytes > peak && !_peak.compare_exchange_weak(peak, current + bytes)) {
    }
    return Reservation(this, bytes);
}

bool DecodeBudget::reserveInto(std::size_t bytes, Reservation& slot) {
    // The old reservation goes first, so its bytes are available to the new one; on failure the
    // slot stays empty.
    slot = Reservation();
    std::optional<Reservation> reservation = tryReserve(bytes);
    if (!reservation) {
        return false;
    }
    slot = std::move(*reservation);
    return true;
}

void DecodeBudget::release(std::size_t bytes) {
    _reserved.fetch_sub(bytes);
}

DecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : _budget(std::exchange(other._budget, nullptr)), _bytes(std::exchange(other._bytes, 0)) {}

DecodeBudget::Reservation& DecodeBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        giveBack();
        // The source is left empty, so the bytes are released once.
        _budget = std::exchange(other._budget, nullptr);
        _bytes = std::exchange(other._bytes, 0);
    }
    return *this;
}

DecodeBudget::Reservation::~Reservation() {
    giveBack();
}

void DecodeBudget::Reservation::shrinkTo(std::size_t bytes) {
    if (_budget != nullptr && bytes < _bytes) {
        _budget->release(_bytes - bytes);
        _bytes = bytes;
    }
}

void DecodeBudget::Reservation::giveBack() {
    if (_budget != nullptr) {
        _budget->release(_bytes);
    }
    _budget = nullptr;
    _bytes = 0;
}

}  // namespace engine
