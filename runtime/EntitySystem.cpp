#include "runtime/EntitySystem.hpp"
