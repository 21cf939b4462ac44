#include "GUI/ManualControlTab.h"
