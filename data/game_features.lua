-- The game features a game server speaks, by the client version typed in the
-- sign-in form: the sign-in turns on exactly these for a server of that
-- version (the things' own file layouts add theirs). A version missing here
-- is refused. To sign in to a server of another version, or one that speaks
-- other features, add or change its line: the client reads this file again
-- at every sign-in.
return {
  -- Measured against a real server of 860: 1 the frame's checksum, 2 account
  -- names, 3 the login challenge, 61 the size word of the server's first
  -- message, 63 the XTEA cipher; 6, 43, 78, 79 the player statistics'
  -- capacity, level, soul and stamina; 48 two-byte state icons; 32 the
  -- combat modes' extra word; 42, 44 two-byte look types and addons; 14 the
  -- guild emblem of creatures; 45, 46 the statement id and speaker level of
  -- talk; 49 the outfit window as a list; 124 the stack position of a tile's
  -- added thing.
  [860] = {1, 2, 3, 6, 14, 32, 42, 43, 44, 45, 46, 48, 49, 61, 63, 78, 79, 124},
  -- The frames of later versions: the checksum (up to 1280) or the sequence
  -- numbers, the size word of the first message, the cipher, and from 1405
  -- the padding count with the login's extra byte (62).
  [1098] = {1, 61, 63},
  [1281] = {61, 63},
  [1412] = {62, 63},
}
