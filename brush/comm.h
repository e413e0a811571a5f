// The state packets that the bristle brush's physics sends to its output,
// and the FIFO queue that carries them. Both ends run on the caller's
// thread, one after the other, so the queue has no lock.
#pragma once

#include "gml.h"

#include <list>
#include <vector>

namespace tuftix_0000000110000 {
namespace comm {

// One physics state: every bristle's vertices and the handle pose.
struct packet_t {
    // Per bristle, root first, world millimetres.
    std::vector<std::vector<gml::Vector<4, float, 0>>> vertices;
    // Stroke state when filled: 1 starting, 2 stroking, 3 finishing.
    int state = 0;
    // Physics time in seconds.
    float time = 0;
    // Handle position (x, y in mm, shifted height, 1) and rotation.
    gml::Vector<4, float, 0> pos{0, 0, 0, 1};
    gml::Rotation<float, 0> rot;
};

// An unbounded FIFO of packet copies. Nodes that have been received are kept
// for later sends, so a queue in steady use reuses their vertex storage
// instead of allocating a packet's worth of vectors on every send.
class channel_t {
public:
    // The capacity is advisory only: the queue never refuses a packet.
    explicit channel_t(int capacity = 0) { (void)capacity; }

    // Appends a copy of p at the back; always true.
    bool send(const packet_t& p) {
        if (spare_.empty()) {
            queue_.push_back(p);
        } else {
            queue_.splice(queue_.end(), spare_, spare_.begin());
            queue_.back() = p;
        }
        return true;
    }

    // Moves the front packet into p and answers true; on an empty queue
    // answers false and leaves p untouched.
    bool recv(packet_t& p) {
        if (queue_.empty()) return false;
        packet_t& front = queue_.front();
        // Swapping hands p the front's vertices whole and leaves p's old
        // storage in the node for the next send to overwrite.
        p.vertices.swap(front.vertices);
        p.state = front.state;
        p.time = front.time;
        p.pos = front.pos;
        p.rot = front.rot;
        spare_.splice(spare_.end(), queue_, queue_.begin());
        return true;
    }

    bool empty() const { return queue_.empty(); }
    std::size_t size() const { return queue_.size(); }

    // Drops every queued packet.
    void clear() { spare_.splice(spare_.end(), queue_); }

private:
    std::list<packet_t> queue_;
    std::list<packet_t> spare_;
};

} // namespace comm
} // namespace tuftix_0000000110000
