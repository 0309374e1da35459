#pragma once

#include <atomic>
#include <cstddef>
#include <optional>

namespace engine {

// The bytes of decoded pictures that exist at once: pixels being decoded, the decoders' working
// memory, and pictures decoded but not yet turned into textures. A decoder reserves what a
// picture will take, after reading its header and before touching any pixel memory, and gives up
// when the reservation is refused; so no file, and no number of files decoded together, can take
// more than the limit. Thread-safe.
class DecodeBudget {
  public:
    // One picture at the largest size (8192 x 8192 RGBA) fits, alone.
    static constexpr std::size_t kDefaultLimitBytes = std::size_t{256} * 1024 * 1024;

    // A share of the budget, given back when it goes. Move-only.
    class Reservation {
      public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();

        std::size_t bytes() const { return _bytes; }
        // Gives back everything above `bytes` (the working memory of a finished decode).
        void shrinkTo(std::size_t bytes);

      private:
        friend class DecodeBudget;
        Reservation(DecodeBudget* budget, std::size_t bytes) : _budget(budget), _bytes(bytes) {}
        void giveBack();

        DecodeBudget* _budget = nullptr;
        std::size_t _bytes = 0;
    };

    explicit DecodeBudget(std::size_t limitBytes = kDefaultLimitBytes) : _limit(limitBytes) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // The budget every decode of the current engine shares; the engine object owns it and outlives
    // its decode pool. May be asked from any thread while the engine lives.
    static DecodeBudget& shared();

    // Nothing when `bytes` do not fit beside what is reserved already.
    std::optional<Reservation> tryReserve(std::size_t bytes);
    // The same into `slot` (which gives back what it held first); false when refused. For code
    // that must not keep a reservation of its own on the stack (decoders left by longjmp).
    bool reserveInto(std::size_t bytes, Reservation& slot);

    std::size_t limit() const { return _limit; }
    std::size_t reserved() const { return _reserved.load(); }
    // The most that was ever reserved at once.
    std::size_t peak() const { return _peak.load(); }

  private:
    void release(std::size_t bytes);

    const std::size_t _limit;
    std::atomic<std::size_t> _reserved{0};
    std::atomic<std::size_t> _peak{0};
};

}  // namespace engine
