// Circular lists of records with `pNext` and `pPrevious`, in the form in which the miniport walks them.
#pragma once

// Puts the node before its successor; without one it becomes a ring of its own.
template <typename Node>
void LinkIntoRing(Node& node, Node* pSuccessor) {
    node.pNext = pSuccessor ? pSuccessor : &node;
    node.pPrevious = pSuccessor ? pSuccessor->pPrevious : &node;
    node.pPrevious->pNext = &node;
    node.pNext->pPrevious = &node;
}

// The first node of one round from `pStart` that matches, or null.
template <typename Node, typename Predicate>
Node* FindInRing(Node* pStart, Predicate matches) {
    Node* pNode = pStart;
    while (pNode && !matches(*pNode)) pNode = pNode->pNext == pStart ? nullptr : pNode->pNext;
    return pNode;
}

// Hands every node to `dispose`, last first, and leaves the ring empty.
template <typename Node, typename Dispose>
void EmptyRing(Node*& pHead, Dispose dispose) {
    while (pHead) {
        Node* const pLast = pHead->pPrevious;
        pHead->pPrevious = pLast->pPrevious;
        if (pLast == pHead) pHead = nullptr;
        dispose(pLast);
    }
}
