// What the file-scope guard must let through: constants, and state held by objects.
#include <string_view>

namespace sample {

constexpr int kLimit = 64;
constexpr std::string_view kName = "constant";
const int kTable[] = {1, 2, 3};

class Counter {
  public:
    int next() { return ++_count; }

  private:
    int _count = 0;
};

int useThem(Counter& counter) {
    return counter.next() + kLimit + static_cast<int>(kName.size()) + kTable[1];
}

}  // namespace sample
