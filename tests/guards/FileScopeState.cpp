// State the file-scope guard must find: one of each kind a source file can keep.
#include <string>

namespace sample {

int namespaceCounter = 0;

struct Holder {
    static int staticMember;
};
int Holder::staticMember = 1;

int countCalls() {
    static int calls = 0;
    return ++calls;
}

const std::string& startedConstant() {
    static const std::string name("needs code to start");
    return name;
}

int& perThread() {
    thread_local int value = 0;
    return value;
}

}  // namespace sample
