-- The session's versions, features and identity, and the game configuration,
-- through g_game and g_gameConfig. The results go to the table `results`.
results = {}
local events = {}
g_game.onClientVersionChange = function(version) table.insert(events, 'client ' .. version) end
g_game.onProtocolVersionChange = function(version) table.insert(events, 'protocol ' .. version) end

local _, refused = pcall(function() g_game.setClientVersion(1098) end)
results.refused = refused
g_gameConfig.setLastSupportedVersion(1412)
g_game.setClientVersion(1098)
g_game.setProtocolVersion(1098)
g_game.setClientVersion(1098)
results.versions = g_game.getClientVersion() .. '/' .. g_game.getProtocolVersion()

g_game.enableFeature(22)
g_game.setFeature(64, true)
g_game.setFeature(65, true)
g_game.disableFeature(64)
results.features = tostring(g_game.getFeature(22)) .. ',' .. tostring(g_game.getFeature(64)) .. ','
    .. tostring(g_game.getFeature(65))
local _, featureError = pcall(function() return g_game.getFeature(138) end)
results.featureError = featureError

-- Numbers beyond a parameter's range are refused, not wrapped onto another
-- feature or version; what was set stays.
local function errorOf(f, ...)
    local ok, message = pcall(f, ...)
    return ok and 'no error' or message
end
results.outOfRange = {
    errorOf(g_game.getFeature, 256),
    errorOf(g_game.getFeature, -1),
    errorOf(g_game.setFeature, 138, true),
    errorOf(g_game.setFeature, 278, true),
    errorOf(g_game.enableFeature, 138),
    errorOf(g_game.disableFeature, 138),
    errorOf(g_game.setClientVersion, 66276),
    errorOf(g_game.setProtocolVersion, 66634),
    errorOf(g_game.setClientVersion, -1),
    errorOf(g_gameConfig.setLastSupportedVersion, 70000),
    errorOf(g_game.setCustomOs, 65547),
}
results.keptAfterRefusals = tostring(g_game.getFeature(0)) .. ',' .. tostring(g_game.getFeature(137)) .. ','
    .. tostring(g_game.getFeature(22)) .. ',' .. g_game.getClientVersion() .. '/' .. g_game.getProtocolVersion()
    .. ',' .. g_game.getOs()
results.protobuf = tostring(g_game.isUsingProtobuf())
g_game.setProtocolVersion(1281)
results.protobuf = results.protobuf .. ',' .. tostring(g_game.isUsingProtobuf())

results.os = g_game.getOs()
g_game.setCustomOs(11)
results.os = results.os .. ',' .. g_game.getOs()
g_game.setCustomOs(0)
results.os = results.os .. ',' .. g_game.getOs()

results.identity = string.format('%q %q %d %s', g_game.getCharacterName(), g_game.getWorldName(),
    #g_game.getGMActions(), tostring(g_game.isGM()))
results.events = table.concat(events, ',')

g_gameConfig.loadFonts()
results.fonts = table.concat({g_gameConfig.getCreatureNameFontName(), g_gameConfig.getAnimatedTextFontName(),
    g_gameConfig.getStaticTextFontName(), g_gameConfig.getWidgetTextFontName()}, ',')
results.config = table.concat({g_gameConfig.getSpriteSize(), tostring(g_gameConfig.isDrawingInformationByWidget()),
    tostring(g_gameConfig.isAdjustCreatureInformationBasedCropSize()), tostring(g_gameConfig.isUseCropSizeForUIDraw()),
    tostring(g_gameConfig.isExtendedViewUI()), g_gameConfig.getShieldBlinkTicks()}, ',')
