#include "core/model/errors.h"
