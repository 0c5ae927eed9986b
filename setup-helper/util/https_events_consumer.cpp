/*
 * The virtual destructor declared in the header, defined here out of line.
 */
#include "util/https_events_consumer.h"

namespace qnsdk::util {

IHttpsEventsConsumer::~IHttpsEventsConsumer() = default;

}  // namespace qnsdk::util
