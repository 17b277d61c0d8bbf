#include "kit/current_user.h"
