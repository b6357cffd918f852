#pragma once

#include "linapi/VornApi.h"

#include <gtest/gtest.h>

// A client registered by the test process itself, so a test controls exactly when it connects,
// disconnects and goes; it unregisters when it goes out of scope.
class TOwnClient {
public:
    explicit TOwnClient(const char* name) {
        EXPECT_EQ(LIN_RegisterClient(name, 0, &m_handle), LinErrOk);
    }
    ~TOwnClient() {
        if (m_handle)
            LIN_UnregisterClient(m_handle);
    }
    TOwnClient(const TOwnClient&) = delete;
    TOwnClient& operator=(const TOwnClient&) = delete;

    TClientHandle Handle() const { return m_handle; }
    void Connect(THwHandle hw) { EXPECT_EQ(LIN_ConnectClient(m_handle, hw), LinErrOk); }
    void Disconnect(THwHandle hw) { EXPECT_EQ(LIN_DisconnectClient(m_handle, hw), LinErrOk); }
    void Unregister() {
        LIN_UnregisterClient(m_handle);
        m_handle = 0;
    }

private:
    TClientHandle m_handle = 0;
};
