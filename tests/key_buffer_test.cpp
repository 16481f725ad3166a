// The 15-key buffer: order, the dropped sixteenth key, and reuse after the ring wraps.
#include <gtest/gtest.h>

#include <vector>

#include "host/key_buffer.h"

namespace {

// Pops until the buffer reports empty, so it also leaves the buffer empty for the caller's next
// step. An extended key is listed as its negated scan code, which keeps it distinct from a plain
// key with the same number.
std::vector<int> drain(key_buffer& buffer) {
    std::vector<int> codes;
    host_key key;
    while (key_buffer_pop(buffer, &key)) codes.push_back(key.extended ? -key.scan : key.code);
    return codes;
}

TEST(KeyBuffer, HoldsFifteenKeysInOrderAndDropsTheRest) {
    key_buffer buffer;
    for (int i = 1; i <= key_buffer_capacity; ++i)
        EXPECT_TRUE(key_buffer_push(buffer, plain_key(i)));
    // The drain below also proves that this refused push overwrote none of the fifteen stored
    // keys.
    EXPECT_FALSE(key_buffer_push(buffer, plain_key(99)));

    std::vector<int> expected;
    for (int i = 1; i <= key_buffer_capacity; ++i) expected.push_back(i);
    EXPECT_EQ(drain(buffer), expected);
    host_key key;
    EXPECT_FALSE(key_buffer_pop(buffer, &key));
}

TEST(KeyBuffer, PeekLeavesTheKeyAndOrderSurvivesWrapping) {
    key_buffer buffer;
    host_key key;
    EXPECT_FALSE(key_buffer_peek(buffer, &key));
    for (int round = 0; round < 3; ++round) {
        // Ten in, ten out moves the head round the ring past its end.
        for (int i = 0; i < 10; ++i) key_buffer_push(buffer, plain_key('a' + i));
        ASSERT_TRUE(key_buffer_peek(buffer, &key));
        EXPECT_EQ(key.code, 'a');
        // Still ten after the peek, so looking at 'a' did not consume it.
        EXPECT_EQ(buffer.count, 10);
        EXPECT_EQ(drain(buffer).size(), 10u);
    }
    key_buffer_push(buffer, extended_key(scancode::up));
    key_buffer_push(buffer, plain_key('x'));
    EXPECT_EQ(drain(buffer), (std::vector<int>{-scancode::up, 'x'}));

    key_buffer_push(buffer, plain_key('y'));
    key_buffer_clear(buffer);
    EXPECT_FALSE(key_buffer_peek(buffer, &key));
    // All fifteen pushes fit only if the clear gave back the place 'y' held.
    for (int i = 0; i < key_buffer_capacity; ++i)
        EXPECT_TRUE(key_buffer_push(buffer, plain_key(1)));
}

} // namespace
