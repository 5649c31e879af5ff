// placeholder until the engine core lands
