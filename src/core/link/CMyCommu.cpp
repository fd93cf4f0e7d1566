/*
 * Switches the link, closing the chosen transport before other threads can see it.
 */
#include "link/CMyCommu.h"

namespace vantrel {

void CMyCommu::Use(Transport& transport)
{
    transport.Close();
    m_transport = &transport;
}

} // namespace vantrel
