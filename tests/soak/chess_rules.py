"""The rules of chess in plain Python, for the test tools: a board set up from a FEN, its legal
moves in coordinate form (castling as the king's two-square move, promotions with a lower-case
letter), moves played on it, and moves read in coordinate notation or SAN.

It is written apart from the engine and knows nothing of it, so that a referee can replay what
an engine prints (its moves and the lines of its thinking output) against an independent reader.
The self-test checks it against published perft counts."""

import re

FILES = "abcdefgh"
KNIGHT_STEPS = ((1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2))
KING_STEPS = ((1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1))
ROOK_RAYS = ((1, 0), (-1, 0), (0, 1), (0, -1))
BISHOP_RAYS = ((1, 1), (1, -1), (-1, 1), (-1, -1))
# The squares whose piece leaving or being taken costs a castling right.
RIGHT_SQUARES = {"e1": "KQ", "h1": "K", "a1": "Q", "e8": "kq", "h8": "k", "a8": "q"}
CASTLINGS = {"K": ("e1", "g1", "h1", "f1"), "Q": ("e1", "c1", "a1", "d1"),
             "k": ("e8", "g8", "h8", "f8"), "q": ("e8", "c8", "a8", "d8")}


# A move word in the forms the xboard protocol allows an engine: coordinates with a lower-case
# promotion letter, or SAN.
COORDINATE_WORD = re.compile(r"[a-h][1-8][a-h][1-8][qrbn]?")
SAN_WORD = re.compile(r"(O-O(?:-O)?|([NBRQK])?([a-h])?([1-8])?(x)?([a-h][1-8])(=[NBRQ])?)[+#]?")
MOVE_WORD = re.compile(COORDINATE_WORD.pattern + "|" + SAN_WORD.pattern)


class IllegalPosition(ValueError):
    pass


def square_name(file, rank):
    return FILES[file] + str(rank + 1)


def coordinates(square):
    return FILES.index(square[0]), int(square[1]) - 1


class Board:
    def __init__(self, fen="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"):
        fields = fen.split()
        if len(fields) < 4:
            raise IllegalPosition("a FEN needs at least four fields: %r" % fen)
        placement, side, castling, ep = fields[:4]
        self.halfmoves = int(fields[4]) if len(fields) > 4 else 0
        self.fullmove = int(fields[5]) if len(fields) > 5 else 1
        self.squares = {}
        rows = placement.split("/")
        if len(rows) != 8:
            raise IllegalPosition("a placement needs eight ranks: %r" % placement)
        for row_index, row in enumerate(rows):
            file = 0
            for c in row:
                if c.isdigit():
                    file += int(c)
                elif c in "PNBRQKpnbrqk":
                    self.squares[square_name(file, 7 - row_index)] = c
                    file += 1
                else:
                    raise IllegalPosition("no piece %r" % c)
            if file != 8:
                raise IllegalPosition("rank %d holds %d squares" % (8 - row_index, file))
        if side not in ("w", "b"):
            raise IllegalPosition("side to move %r" % side)
        self.white = side == "w"
        self.castling = "".join(c for c in "KQkq" if c in castling)
        self.ep = None if ep == "-" else ep
        kings = [p for p in self.squares.values() if p in "Kk"]
        if sorted(kings) != ["K", "k"]:
            raise IllegalPosition("one king of each colour needed")
        if self.attacked(self.king(not self.white), self.white):
            raise IllegalPosition("the side not to move is in check")

    def copy(self):
        other = Board.__new__(Board)
        other.squares = dict(self.squares)
        other.white = self.white
        other.castling = self.castling
        other.ep = self.ep
        other.halfmoves = self.halfmoves
        other.fullmove = self.fullmove
        return other

    def fen(self):
        rows = []
        for rank in range(7, -1, -1):
            row, empty = "", 0
            for file in range(8):
                piece = self.squares.get(square_name(file, rank))
                if piece is None:
                    empty += 1
                    continue
                row += (str(empty) if empty else "") + piece
                empty = 0
            rows.append(row + (str(empty) if empty else ""))
        return "%s %s %s %s %d %d" % ("/".join(rows), "w" if self.white else "b",
                                      self.castling or "-", self.ep or "-", self.halfmoves,
                                      self.fullmove)

    def own(self, piece, white):
        return piece is not None and piece.isupper() == white

    def king(self, white):
        for square, piece in self.squares.items():
            if piece == ("K" if white else "k"):
                return square
        raise IllegalPosition("no king")

    def attacked(self, square, by_white):
        """Whether a piece of the side BY_WHITE attacks SQUARE."""
        file, rank = coordinates(square)
        get = self.squares.get

        def at(f, r):
            return get(square_name(f, r)) if 0 <= f < 8 and 0 <= r < 8 else None
        pawn_rank = rank - 1 if by_white else rank + 1
        for df in (-1, 1):
            if at(file + df, pawn_rank) == ("P" if by_white else "p"):
                return True
        for df, dr in KNIGHT_STEPS:
            if at(file + df, rank + dr) == ("N" if by_white else "n"):
                return True
        for df, dr in KING_STEPS:
            if at(file + df, rank + dr) == ("K" if by_white else "k"):
                return True
        for rays, sliders in ((ROOK_RAYS, "RQ"), (BISHOP_RAYS, "BQ")):
            if not by_white:
                sliders = sliders.lower()
            for df, dr in rays:
                f, r = file + df, rank + dr
                while 0 <= f < 8 and 0 <= r < 8:
                    piece = get(square_name(f, r))
                    if piece is not None:
                        if piece in sliders:
                            return True
                        break
                    f, r = f + df, r + dr
        return False

    def in_check(self):
        return self.attacked(self.king(self.white), not self.white)

    def pseudo_moves(self):
        """Every move of the side to move that obeys the pieces' ways of moving, before the
        test whether it leaves its own king in check; castling complete with its conditions."""
        moves = []
        white = self.white
        get = self.squares.get
        for square, piece in list(self.squares.items()):
            if not self.own(piece, white):
                continue
            file, rank = coordinates(square)
            kind = piece.upper()
            if kind == "P":
                step = 1 if white else -1
                last = 7 if white else 0
                targets = []
                ahead = square_name(file, rank + step)
                if get(ahead) is None:
                    targets.append(ahead)
                    if rank == (1 if white else 6):
                        two = square_name(file, rank + 2 * step)
                        if get(two) is None:
                            targets.append(two)
                for df in (-1, 1):
                    if 0 <= file + df < 8:
                        target = square_name(file + df, rank + step)
                        victim = get(target)
                        if (victim is not None and not self.own(victim, white)) or \
                                target == self.ep:
                            targets.append(target)
                for target in targets:
                    if coordinates(target)[1] == last:
                        moves.extend(square + target + p for p in "qrbn")
                    else:
                        moves.append(square + target)
                continue
            if kind in "NK":
                for df, dr in KNIGHT_STEPS if kind == "N" else KING_STEPS:
                    f, r = file + df, rank + dr
                    if 0 <= f < 8 and 0 <= r < 8:
                        target = square_name(f, r)
                        if not self.own(get(target), white):
                            moves.append(square + target)
                continue
            rays = {"R": ROOK_RAYS, "B": BISHOP_RAYS, "Q": ROOK_RAYS + BISHOP_RAYS}[kind]
            for df, dr in rays:
                f, r = file + df, rank + dr
                while 0 <= f < 8 and 0 <= r < 8:
                    target = square_name(f, r)
                    victim = get(target)
                    if victim is None or not self.own(victim, white):
                        moves.append(square + target)
                    if victim is not None:
                        break
                    f, r = f + df, r + dr
        for right in ("KQ" if white else "kq"):
            if right not in self.castling:
                continue
            king_from, king_to, rook_from, rook_to = CASTLINGS[right]
            if get(king_from) != ("K" if white else "k") or \
                    get(rook_from) != ("R" if white else "r"):
                continue
            f0, rank = coordinates(king_from)
            f1 = coordinates(rook_from)[0]
            between = [square_name(f, rank) for f in range(min(f0, f1) + 1, max(f0, f1))]
            if any(get(s) is not None for s in between):
                continue
            if any(self.attacked(s, not white) for s in (king_from, rook_to, king_to)):
                continue
            moves.append(king_from + king_to)
        return moves

    def legal_moves(self):
        return [m for m in self.pseudo_moves() if self._keeps_king_safe(m)]

    def is_legal(self, move):
        return move in self.pseudo_moves() and self._keeps_king_safe(move)

    def _keeps_king_safe(self, move):
        after = self.copy()
        after._play(move)
        return not after.attacked(after.king(self.white), not self.white)

    def play(self, move):
        """Plays a legal coordinate move; ValueError when it is not legal here."""
        if not self.is_legal(move):
            raise ValueError("illegal move %r in %s" % (move, self.fen()))
        self._play(move)

    def _play(self, move):
        source, target, promotion = move[:2], move[2:4], move[4:]
        piece = self.squares.pop(source)
        victim = self.squares.get(target)
        if piece in "Pp" and target == self.ep and victim is None:
            self.squares.pop(target[0] + source[1], None)
            victim = "p"
        if piece in "Kk" and abs(FILES.index(source[0]) - FILES.index(target[0])) == 2:
            rook_from, rook_to = ("h", "f") if target[0] == "g" else ("a", "d")
            self.squares[rook_to + source[1]] = self.squares.pop(rook_from + source[1])
        if promotion:
            piece = promotion.upper() if piece.isupper() else promotion.lower()
        self.squares[target] = piece
        lost = RIGHT_SQUARES.get(source, "") + RIGHT_SQUARES.get(target, "")
        self.castling = "".join(c for c in self.castling if c not in lost)
        self.ep = None
        if piece in "Pp" and abs(int(source[1]) - int(target[1])) == 2:
            self.ep = source[0] + str((int(source[1]) + int(target[1])) // 2)
        self.halfmoves = 0 if piece in "Pp" or victim is not None else self.halfmoves + 1
        if not self.white:
            self.fullmove += 1
        self.white = not self.white

    def after(self, move):
        board = self.copy()
        board.play(move)
        return board

    def read_move(self, word):
        """The legal move that WORD names in the notations the xboard protocol allows for an
        engine's moves: coordinates (e2e4, e1g1 for castling, e7e8q with a lower-case letter)
        or SAN (e4, Nf3, O-O, exd6, e8=Q, with or without + and #). None when WORD is neither,
        names no legal move, or is ambiguous."""
        if COORDINATE_WORD.fullmatch(word):
            return word if self.is_legal(word) else None
        san = SAN_WORD.fullmatch(word)
        if not san:
            return None
        legal = self.legal_moves()
        if san.group(1) in ("O-O", "O-O-O"):
            king = self.king(self.white)
            target = ("g" if san.group(1) == "O-O" else "c") + king[1]
            found = [m for m in legal if m[:2] == king and m[2:4] == target and
                     king[0] == "e"]
            return found[0] if found else None
        kind = san.group(2) or "P"
        found = []
        for move in legal:
            piece = self.squares[move[:2]].upper()
            if piece != kind or move[2:4] != san.group(6):
                continue
            if san.group(3) and move[0] != san.group(3):
                continue
            if san.group(4) and move[1] != san.group(4):
                continue
            if kind == "P" and move[0] != move[2] and not san.group(3):
                continue   # a pawn's capture names its file
            promotion = san.group(7)[1].lower() if san.group(7) else ""
            if move[4:] != promotion:
                continue
            capture = self.squares.get(move[2:4]) is not None or \
                (kind == "P" and move[0] != move[2])
            if bool(san.group(5)) != capture:
                continue
            if kind == "K" and abs(FILES.index(move[0]) - FILES.index(move[2])) == 2:
                continue   # castling is written O-O
            found.append(move)
        return found[0] if len(found) == 1 else None


def perft(board, depth):
    if depth == 0:
        return 1
    moves = board.legal_moves()
    if depth == 1:
        return len(moves)
    return sum(perft(board.after(m), depth - 1) for m in moves)
