-- The network classes, each name called from a script. CONN is a connection
-- that is not connected.

-- InputMessage: reads little-endian values, refuses reads past the end
local input = InputMessage.create()
assert(input:eof() and input:getMessageSize() == 0)
input:setBuffer('\4\1\0\0\0\0\0\0' .. '\1' .. '\2\0' .. '\3\0\0\0' .. '\2\0hi' .. '\9')
assert(input:getBuffer():len() == 20)
assert(input:peekU8() == 4 and input:peekU16() == 0x104 and input:peekU32() == 0x104 and input:peekU64() == 0x104)
assert(input:getU64() == 0x104 and input:getU8() == 1 and input:getU16() == 2 and input:getU32() == 3)
assert(input:getString() == 'hi')
assert(input:getReadSize() == 19 and input:getUnreadSize() == 1 and not input:eof())
input:skipBytes(1)
assert(input:eof())
local ok, err = pcall(function() return input:getU8() end)
assert(not ok and err:find('InputMessage eof reached', 1, true))
ok, err = pcall(function() input:skipBytes(65535) end)
assert(not ok and err:find('InputMessage eof reached', 1, true))
input:setBuffer('\0')
ok, err = pcall(function() return input:decryptRsa(128) end)
assert(not ok and err:find('InputMessage eof reached', 1, true))

-- OutputMessage: writes little-endian values behind the header reserve
local output = OutputMessage.create()
assert(output:getMessageSize() == 0 and output:getWritePos() == 8)
output:addU8(1)
output:addU16(2)
output:addU32(3)
output:addU64(4)
output:addString('hi')
output:addBytes('xy')
output:addPaddingBytes(2, 0x55)
output:addPaddingBytes(-1, 0x55)
assert(output:getBuffer() == '\1\2\0\3\0\0\0\4\0\0\0\0\0\0\0\2\0hixyUU')
assert(output:getMessageSize() == 23 and output:getWritePos() == 31)
output:setMessageSize(1)
assert(output:getBuffer() == '\1')
output:setWritePos(9)
ok, err = pcall(function() output:setWritePos(70000) end)
assert(not ok and err:find('OutputMessage max buffer size reached', 1, true))
output:reset()
output:setBuffer('abc')
assert(output:getBuffer() == 'abc')
-- No key is set: there is no block to encrypt.
ok, err = pcall(function() output:encryptRsa() end)
assert(not ok and err:find('rsa encryption failed', 1, true))

-- Connection: no peer, no address
assert(CONN:getIp() == 0)
