// The Notifier is header-only; this unit gives moc the header so its signal gets a body.
#include "kit/notifier.h"
