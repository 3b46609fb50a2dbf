#include "run_app.hpp"

int main() { qh::run_app(); }
