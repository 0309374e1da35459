#include "app/AppDelegate.h"

// Linux entry point: the program takes no command line.
int main() {
    AppDelegate app;
    return engine::Application::getInstance()->run();
}
