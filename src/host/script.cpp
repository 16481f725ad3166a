// Stand-in until this room's code lands.
