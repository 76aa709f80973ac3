/*
 * Accepts connections on a background thread and keeps them open without reading. The thread waits
 * on the listening socket and on a pipe that the destructor closes to stop it.
 */
#include "support/stalled_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "support/server_process.h"

namespace tracora::teste {

ServidorParado::ServidorParado(std::string saudacao) : saudacao_(std::move(saudacao)) {
    socket_ = EscutarLocal(0, porta_);
    if (pipe2(parar_, O_CLOEXEC) != 0) {
        close(socket_);
        throw std::runtime_error("pipe failed");
    }
    thread_ = std::thread([this] { Aceitar(); });
}

ServidorParado::~ServidorParado() {
    // Closing the write end wakes poll in the thread. The join must come before abertas_ is
    // walked, since the thread appends to it without a lock.
    close(parar_[1]);
    thread_.join();
    for (const int c : abertas_) close(c);
    close(parar_[0]);
    close(socket_);
}

void ServidorParado::Aceitar() {
    for (;;) {
        pollfd p[2] = {{socket_, POLLIN, 0}, {parar_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        // Checked before accepting, so a stop request wins over a waiting connection.
        if (p[1].revents) return;
        const int c = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        if (!saudacao_.empty()) (void)!write(c, saudacao_.data(), saudacao_.size());
        abertas_.push_back(c);
        ++conexoes_;
    }
}

}  // namespace tracora::teste
